#include <dlfcn.h>

#include "host_loader.h"
#include "orucnv/orucnv.h"

#define HOST_STRING(x) #x
#define HOST_NUMBER(x) HOST_STRING(x)

/* The name the library is known by at run time: its SONAME, which carries the header's major
 * version. */
void *HostLoad(void) {
    return dlopen("liborucnv.so." HOST_NUMBER(ORUCNV_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
}
void *HostFind(void *library, const char *name) {
    return dlsym(library, name);
}
int HostFree(void *library) {
    return dlclose(library) == 0;
}
