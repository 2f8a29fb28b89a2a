#include <dlfcn.h>

#include "host_loader.h"

void *HostLoad(void) {
    return dlopen("liborucnv.so", RTLD_NOW | RTLD_LOCAL);
}
void *HostFind(void *library, const char *name) {
    return dlsym(library, name);
}
int HostFree(void *library) {
    return dlclose(library) == 0;
}
