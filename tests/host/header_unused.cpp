// The unit without calls, compiled as C++.
#include "header_unused.c"
