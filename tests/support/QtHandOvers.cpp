// Qt is not built with ThreadSanitizer, so the sanitizer cannot see how Qt
// hands work from one thread to another: a pool's queue and its semaphores
// are guarded inside Qt, where nothing is watched. Every read of what the
// giving thread wrote would then be reported as a race. This library, built
// and loaded only in the ThreadSanitizer tree, stands in front of the Qt
// calls that hand work over across libraries (ours to Qt, Qt's raster engine
// to Qt's pool) and tells the sanitizer of each: a release where the work
// is given, an acquire where it is taken. Calls inside one Qt library are
// bound within it and do not come here.
//
// Valgrind's helgrind is as blind to them (Qt's locks are futexes, not the
// C library's mutexes): built with CORBELIA_HELGRIND, the same stand-ins
// tell helgrind instead, through its client requests, in a library that
// scripts/races preloads into the release program.

#include <QFutureInterfaceBase>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>
#include <dlfcn.h>
#include <pthread.h>
#ifdef CORBELIA_HELGRIND
#include <valgrind/helgrind.h>
#define handedRelease(mark) ANNOTATE_HAPPENS_BEFORE(mark)
#define handedAcquire(mark) ANNOTATE_HAPPENS_AFTER(mark)
#else
#include <sanitizer/tsan_interface.h>
#define handedRelease(mark) __tsan_release(mark)
#define handedAcquire(mark) __tsan_acquire(mark)
#endif

namespace {

template <typename F> F next(const char* name)
{
    void* found = dlvsym(RTLD_NEXT, name, "Qt_6");
    if (!found) found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "QtHandOvers: Qt has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(found);
}

// Work handed to a pool is taken by whichever of its threads is free, through
// Qt's queue, which the sanitizer cannot see: one mark stands for every such
// hand-over, given where work is started (or a concurrent task reports
// back) and taken where it starts (or its result is asked for). A mark per
// hand-over cannot be had: the pool's thread reads what carries the work
// before any of ours runs.
char handed;

// The function run on the pool's thread takes the mark before it reads
// anything the starting thread wrote. It is small and plain, so that the
// runnable keeps it in place and finding it reads nothing; the work it runs
// once is on the heap.
struct Handed {
    std::function<void()>* work;
    void operator()() const
    {
        handedAcquire(&handed);
        const std::unique_ptr<std::function<void()>> once(work);
        (*once)();
    }
};
static_assert(std::is_trivially_copyable_v<Handed> && sizeof(Handed) <= sizeof(void*));

QRunnable* handOver(std::function<void()>* work)
{
    QRunnable* runnable = QRunnable::create(Handed{work});
    handedRelease(&handed);
    return runnable;
}

void startRunnable(QThreadPool* pool, QRunnable* runnable, int priority)
{
    using Real = void (*)(QThreadPool*, QRunnable*, int);
    static const Real real = next<Real>("_ZN11QThreadPool5startEP9QRunnablei");
    real(pool, runnable, priority);
}

bool tryStartRunnable(QThreadPool* pool, QRunnable* runnable)
{
    using Real = bool (*)(QThreadPool*, QRunnable*);
    static const Real real = next<Real>("_ZN11QThreadPool8tryStartEP9QRunnable");
    return real(pool, runnable);
}

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (!functionToRun) return;
    startRunnable(this, handOver(new std::function<void()>(std::move(functionToRun))), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    if (!functionToRun) return false;
    auto* work = new std::function<void()>(std::move(functionToRun));
    QRunnable* runnable = handOver(work);
    if (tryStartRunnable(this, runnable)) return true;
    delete runnable;
    delete work;
    return false;
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    handedRelease(&handed);
    startRunnable(this, runnable, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    handedRelease(&handed);
    return tryStartRunnable(this, runnable);
}

bool QFutureInterfaceBase::isCanceled() const
{
    using Real = bool (*)(const QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    const bool canceled = real(this);
    handedAcquire(&handed);
    return canceled;
}

void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    using Real = void (*)(QFutureInterfaceBase*, int, int);
    static const Real real = next<Real>("_ZN20QFutureInterfaceBase18reportResultsReadyEii");
    handedRelease(&handed);
    real(this, beginIndex, endIndex);
}

void QFutureInterfaceBase::reportFinished()
{
    using Real = void (*)(QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    handedRelease(&handed);
    real(this);
}

bool QFutureInterfaceBase::isFinished() const
{
    using Real = bool (*)(const QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(this);
    handedAcquire(&handed);
    return finished;
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    using Real = void (*)(QFutureInterfaceBase*, int);
    static const Real real = next<Real>("_ZN20QFutureInterfaceBase13waitForResultEi");
    real(this, resultIndex);
    handedAcquire(&handed);
}

void QFutureInterfaceBase::waitForFinished()
{
    using Real = void (*)(QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    handedAcquire(&handed);
}

QtPrivate::ResultStoreBase& QFutureInterfaceBase::resultStoreBase()
{
    using Real = QtPrivate::ResultStoreBase& (*)(QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZN20QFutureInterfaceBase15resultStoreBaseEv");
    handedAcquire(&handed);
    return real(this);
}

const QtPrivate::ResultStoreBase& QFutureInterfaceBase::resultStoreBase() const
{
    using Real = const QtPrivate::ResultStoreBase& (*)(const QFutureInterfaceBase*);
    static const Real real = next<Real>("_ZNK20QFutureInterfaceBase15resultStoreBaseEv");
    handedAcquire(&handed);
    return real(this);
}

void QSemaphore::release(int n)
{
    using Real = void (*)(QSemaphore*, int);
    static const Real real = next<Real>("_ZN10QSemaphore7releaseEi");
    handedRelease(this);
    real(this, n);
}

void QSemaphore::acquire(int n)
{
    using Real = void (*)(QSemaphore*, int);
    static const Real real = next<Real>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    handedAcquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    using Real = bool (*)(QSemaphore*, int);
    static const Real real = next<Real>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = real(this, n);
    if (taken) handedAcquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    using Real = bool (*)(QSemaphore*, int, int);
    static const Real real = next<Real>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = real(this, n, timeout);
    if (taken) handedAcquire(this);
    return taken;
}

namespace {

// A function queued for another thread's event loop (onMain's hand-back of
// a background result) is posted as an event inside Qt. The slot that
// carries it is wrapped: the wrapper takes the mark before it reads
// anything, then runs and lets go of the slot it was given. Qt counts the
// holds on the wrapper inside its own library: the last to let go deletes
// it, at times the thread that posted it, once the loop has run it. What
// the run wrote is then read by the deletion, so the run gives a mark of
// its own and the deletion takes it. A member function queued (rather than
// a functor) is called on the object it was queued to.
struct HandedSlot {
    QtPrivate::QSlotObjectBase* slot;
    QObject* receiver;
    HandedSlot(QtPrivate::QSlotObjectBase* given, QObject* object)
        : slot(given)
        , receiver(object)
    {
    }
    HandedSlot(HandedSlot&& other) noexcept
        : slot(std::exchange(other.slot, nullptr))
        , receiver(other.receiver)
    {
    }
    HandedSlot(const HandedSlot&) = delete;
    ~HandedSlot()
    {
        handedAcquire(this);
        if (slot) slot->destroyIfLastRef();
    }
    void operator()()
    {
        handedAcquire(&handed);
        void* noResult[] = {nullptr};
        slot->call(receiver, noResult);
        handedRelease(this);
    }
};

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    using Real = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Real real =
        next<Real>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (type != Qt::QueuedConnection || ret) return real(object, slot, type, ret);
    auto* wrapped = new QtPrivate::QFunctorSlotObject<HandedSlot, 0, QtPrivate::List<>, void>(HandedSlot(slot, object));
    handedRelease(&handed);
    return real(object, wrapped, type, nullptr);
}

#ifdef CORBELIA_HELGRIND
// The event that carries such a call is made by the posting thread inside
// Qt, once the call has given the mark, and read by the receiving one well
// before the wrapper runs: by QApplication::notify, the application's
// event filters (ours among them) and QObject::event. Helgrind sees all of
// that (the sanitizer sees none of Qt's writes), so for it the mark is
// given again where the event is whole, in the wake-up of the receiving
// loop that follows the post (the core library calls GLib for it), and
// taken on the main thread where every event is first read, as notify
// notes the keyboard's modifiers (the widgets library calls the gui
// library for it).
extern "C" void g_main_context_wakeup(void* context)
{
    using Real = void (*)(void*);
    static const Real real = next<Real>("g_main_context_wakeup");
    handedRelease(&handed);
    real(context);
}

// The library is loaded on the main thread.
static const pthread_t mainThread = pthread_self();

extern "C" void _ZN22QGuiApplicationPrivate26captureGlobalModifierStateEP6QEvent(QEvent* event)
{
    using Real = void (*)(QEvent*);
    static const Real real = next<Real>("_ZN22QGuiApplicationPrivate26captureGlobalModifierStateEP6QEvent");
    if (pthread_equal(pthread_self(), mainThread)) handedAcquire(&handed);
    real(event);
}

// A thread's loop is ended by exit() on another thread, which reads the
// loop (on the looping thread's stack) and wakes it under QThread's futex
// mutex: the wake-up gives the mark, and the thread takes it as exec()
// returns, before it goes on over the stack the loop was on.
int QThread::exec()
{
    using Real = int (*)(QThread*);
    static const Real real = next<Real>("_ZN7QThread4execEv");
    const int code = real(this);
    handedAcquire(&handed);
    return code;
}

// The program's own hand-overs through atomics (src/platform/HandOvers.h),
// which it finds here by name. The sanitizer sees those atomics itself.
extern "C" {

void corbelia_hand_over_given(const void* mark)
{
    ANNOTATE_HAPPENS_BEFORE(mark);
}

void corbelia_hand_over_taken(const void* mark)
{
    ANNOTATE_HAPPENS_AFTER(mark);
}

void corbelia_hand_over_atomic(const void* word, std::size_t size)
{
    VALGRIND_HG_DISABLE_CHECKING(word, size);
}

void corbelia_hand_over_plain(const void* word, std::size_t size)
{
    VALGRIND_HG_ENABLE_CHECKING(word, size);
}

} // extern "C"
#endif
