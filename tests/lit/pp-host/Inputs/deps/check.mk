# Recipes for reading a dependency rule file back with make -n: every object
# echoes its prerequisites; GENERATE=1 makes headers buildable, as -MG
# expects of a build that generates them.
%.o:
	@echo 'build [$@] from [$^]'
ifdef GENERATE
%.h:
	@echo 'generate [$@]'
endif
