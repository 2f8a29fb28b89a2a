/*
 * Wraps the Windows loader calls in untyped pointers; a failed load or lookup yields NULL.
 */
#include <windows.h>

#include "host_loader.h"

void *HostLoad(void) {
    return (void *)LoadLibraryA("OruCnv.dll");
}
void *HostFind(void *library, const char *name) {
    return (void *)GetProcAddress((HMODULE)library, name);
}
int HostFree(void *library) {
    return FreeLibrary((HMODULE)library) != 0;
}
