# Runs the driver twice under make's jobserver: once as a command that make
# treats as recursive (it keeps the jobserver descriptors open) and once as
# an ordinary command (make closes them first).
all: shared closed
shared:
	+$(DRIVER) -B $(STANDIN)/ -v a.o -o prog 2> shared.txt
closed:
	$(DRIVER) -B $(STANDIN)/ -v a.o -o prog2 2> closed.txt
