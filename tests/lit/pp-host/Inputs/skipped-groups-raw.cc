#if 0
R"x(a raw string
#endif
)x" still skipped
#endif
raw __LINE__
