c = 'ab;
t = "€" Ã x
s = "cd\