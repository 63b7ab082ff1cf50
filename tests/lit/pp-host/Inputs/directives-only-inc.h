/* Declares the int in_header, which directives-only.cc pulls in through its include. */
int in_header;
