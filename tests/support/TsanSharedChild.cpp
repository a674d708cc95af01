// QProcess starts its program from a child that shares the parent's memory
// until the program runs (clone with CLONE_VM and CLONE_VFORK). The
// sanitizer's own clone treats every child as a fork and, in the child,
// forgets the other threads, turns off its watch of the calling thread's
// locks and marks the process as forked; with the memory shared, all of that
// lands in the parent. From then on the main thread's locks go unseen, so
// each hand-over to a worker thread (a serial queue's sync, say) is reported
// as a race, and the next thread the process starts ends it ("starting new
// threads after multi-threaded fork"). Such a child runs only the C
// library's calls that lead to exec, and the parent waits for it meanwhile,
// so a clone that shares memory goes to the C library's clone unchanged;
// every other clone is the sanitizer's to see. Built only into the
// ThreadSanitizer tree's programs: the program's own symbol is found before
// the sanitizer's.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/sched.h>
#include <sys/types.h>

namespace {

using Clone = int (*)(int (*)(void*), void*, int, void*, ...);

Clone found(void* from, const char* what)
{
    void* symbol = from ? dlsym(from, "clone") : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "TsanSharedChild: no %s clone\n", what);
        std::abort();
    }
    return reinterpret_cast<Clone>(symbol);
}

} // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    // The trailing arguments are read as the C library reads them: whether
    // the caller passed them or not, by what `flags` asks for.
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if (flags & CLONE_VM) {
        static const Clone libc = found(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "C library's");
        return libc(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    static const Clone sanitizer = found(RTLD_NEXT, "sanitizer's");
    return sanitizer(fn, stack, flags, arg, parentTid, tls, childTid);
}
