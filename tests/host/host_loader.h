/* The host's own few lines of dynamic loading, one file per operating system. */
#ifndef HOST_LOADER_H
#define HOST_LOADER_H
void *HostLoad(void);
void *HostFind(void *library, const char *name);
int HostFree(void *library);
#endif
