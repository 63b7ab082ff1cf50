in header
