// Preloaded into the application by a test that kills it in the middle of a
// copy: an in-kernel copy out of a file whose name begins with "stalled-"
// brings its first 64 KiB over and then never returns, so that the copy is
// cut off at a known point however fast the disk is. Every other copy goes
// through untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int isStalled(int fd)
{
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    const char* name = strrchr(target, '/');
    return name && strncmp(name + 1, "stalled-", 8) == 0;
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t length, unsigned int flags)
{
    typedef ssize_t (*Real)(int, off_t*, int, off_t*, size_t, unsigned int);
    static Real real;
    // Through a pointer's bytes: ISO C has no cast from an object pointer
    // to a function's.
    if (!real) {
        void* found = dlsym(RTLD_NEXT, "copy_file_range");
        memcpy(&real, &found, sizeof real);
    }
    if (!isStalled(in)) return real(in, inOffset, out, outOffset, length, flags);
    // The first step of this copy, or a later one: where the source stands
    // tells, whichever thread asks.
    if (lseek(in, 0, SEEK_CUR) > 0)
        for (;;) pause();
    return real(in, inOffset, out, outOffset, length < 65536 ? length : 65536, flags);
}
