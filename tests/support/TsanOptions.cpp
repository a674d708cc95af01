// What every program of the ThreadSanitizer tree runs with; TSAN_OPTIONS adds
// to it. Reports from inside Qt's own calls into the C library (its copies,
// its allocations) are left out: Qt is not built with the sanitizer and does
// not tell it how it orders them, so they would all be reported. Our own
// reads and writes, and what our code allocates and frees, are all checked.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1 second_deadlock_stack=1 "
           "suppressions=" CORBELIA_TSAN_SUPPRESSIONS;
}
