// Preloaded into the program by the launch tests: a busy machine's launch,
// and a watch on the two faults such a launch meets.
//
// Fontconfig reads each face's languages more slowly, by
// CORBELIA_SLOW_FONTCONFIG_US microseconds (1000 unless set). Qt reads them
// once a face as it fills its font list, and the program's own read of the
// configuration reads none, so the list is still being filled, face by face,
// while the window is built. Qt looks a family's name up in that list
// without its lock, then has fontconfig substitute the name: a substitution
// asked on another thread while the list is filled is a lookup beside the
// fill, which crashes once in a few hundred launches. The watch ends the
// process at once for it, as it ends it for a change of the environment
// while a second thread runs (threads read the environment, and a read
// beside a change can crash).
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

namespace {

long delayMicroseconds = 1000;

// Read while the process has one thread, before main.
__attribute__((constructor)) void readDelay()
{
    if (const char* given = std::getenv("CORBELIA_SLOW_FONTCONFIG_US")) delayMicroseconds = std::atol(given);
}

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

[[noreturn]] void fault(const char* what)
{
    const char* lead = "BusyLaunch: ";
    (void)!write(STDERR_FILENO, lead, std::strlen(lead));
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, "\n", 1);
    std::abort();
}

// The thread filling Qt's font list, while it fills it: it reads the faces'
// languages from the set of every face it listed, and destroys the set at
// the end.
std::atomic<bool> filling{false};
std::atomic<pthread_t> filler{};
thread_local bool listing = false;

bool otherThreadsRun()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count > 1;
}

void environmentChanged(const char* name)
{
    if (otherThreadsRun()) {
        char what[256];
        std::snprintf(what, sizeof what, "the environment (%s) was changed while other threads ran", name);
        fault(what);
    }
}

} // namespace

extern "C" {

FcResult FcPatternGetLangSet(const FcPattern* pattern, const char* object, int n, FcLangSet** languages)
{
    using Real = FcResult (*)(const FcPattern*, const char*, int, FcLangSet**);
    static const Real real = next<Real>("FcPatternGetLangSet");
    if (listing && !filling) {
        filler = pthread_self();
        filling = true;
    }
    timespec left{delayMicroseconds / 1000000, (delayMicroseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return real ? real(pattern, object, n, languages) : FcResultNoMatch;
}

FcFontSet* FcFontList(FcConfig* config, FcPattern* pattern, FcObjectSet* objects)
{
    using Real = FcFontSet* (*)(FcConfig*, FcPattern*, FcObjectSet*);
    static const Real real = next<Real>("FcFontList");
    FcFontSet* set = real ? real(config, pattern, objects) : nullptr;
    listing = set != nullptr;
    return set;
}

void FcFontSetDestroy(FcFontSet* set)
{
    using Real = void (*)(FcFontSet*);
    static const Real real = next<Real>("FcFontSetDestroy");
    if (listing && filling && pthread_equal(filler.load(), pthread_self())) filling = false;
    listing = false;
    if (real) real(set);
}

FcBool FcConfigSubstitute(FcConfig* config, FcPattern* pattern, FcMatchKind kind)
{
    using Real = FcBool (*)(FcConfig*, FcPattern*, FcMatchKind);
    static const Real real = next<Real>("FcConfigSubstitute");
    if (filling && !pthread_equal(filler.load(), pthread_self()))
        fault("a font family was looked up in Qt's font list while another thread filled it");
    return real ? real(config, pattern, kind) : FcFalse;
}

int setenv(const char* name, const char* value, int overwrite)
{
    using Real = int (*)(const char*, const char*, int);
    static const Real real = next<Real>("setenv");
    environmentChanged(name);
    return real(name, value, overwrite);
}

int unsetenv(const char* name)
{
    using Real = int (*)(const char*);
    static const Real real = next<Real>("unsetenv");
    environmentChanged(name);
    return real(name);
}

int putenv(char* assignment)
{
    using Real = int (*)(char*);
    static const Real real = next<Real>("putenv");
    environmentChanged(assignment);
    return real(assignment);
}

} // extern "C"
