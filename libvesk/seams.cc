/* Stand-ins for preprocessor stages that later work fills in; each goes
   when its real implementation arrives.  */
