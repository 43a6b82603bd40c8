/* Each process writes its coverage counts under a folder of its own, so
   that a process killed while writing cannot spoil another's counts; and a
   worker ("kxhost __worker", which kxhost ends with SIGKILL) writes what it
   has counted before each reply it sends, so that the paths that end in a
   reply and then a kill are counted too. Needs an executable linked with
   -rdynamic -Wl,-u,__gcov_dump -Wl,-u,__gcov_reset. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>
static int worker;
static ssize_t (*real_write)(int, const void*, size_t);
static void (*dump)(void);
static void (*reset)(void);
__attribute__((constructor)) static void start(int argc, char** argv)
{
    const char* root = getenv("KX_GCOV_ROOT");
    if (!root) return;
    unsigned long long r = 0;
    const void* random = (const void*)getauxval(AT_RANDOM);
    if (random) memcpy(&r, random, sizeof r);
    char text[4096];
    snprintf(text, sizeof text, "%s/%ld_%016llx", root, (long)getpid(), r);
    setenv("GCOV_PREFIX", text, 1);
    worker = argc >= 2 && strcmp(argv[1], "__worker") == 0;
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (worker) {
        dump = (void (*)(void))dlsym(RTLD_DEFAULT, "__gcov_dump");
        reset = (void (*)(void))dlsym(RTLD_DEFAULT, "__gcov_reset");
    }
}
ssize_t write(int fd, const void* bytes, size_t count)
{
    if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    /* 4: the worker's reply descriptor (worker_side.cpp). */
    if (worker && fd == 4 && dump && reset) {
        dump();
        reset();
    }
    return real_write(fd, bytes, count);
}
