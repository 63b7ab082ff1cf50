# not a directive
  # define X 1
X
