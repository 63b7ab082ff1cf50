const char *s = "abc‮def";
int a; // ⁦ x ‪ y ⁩ closed
const char *t = "‪ mixed \u202c";
const char *u = "\u202e escaped";
/* ‬ */ int b;
// ‪‪‪‪‪‪‪‪‪‪‪‪‪‪‪‪‪
