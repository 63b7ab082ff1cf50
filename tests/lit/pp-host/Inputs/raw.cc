a R"x(a)x" R"x(a)y)x)x" LR"(b)"_s
b R"(one\
??= two
three)" c
d R"12345678901234567(x)" e
f R"a b(x)" g
h R"ab
i" j
k R"(open
