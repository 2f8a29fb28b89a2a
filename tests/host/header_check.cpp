// The same checks with the headers compiled as C++.
#include "header_check.c"
