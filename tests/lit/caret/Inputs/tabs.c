int	x;	/* tab */
		y = 1;
