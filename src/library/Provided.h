#pragma once

#include <atomic>
#include <utility>

namespace corbelia {

// The slot through which a higher layer provides a service the library
// declares: registered by one call at start-up, read wherever it is used (any
// thread; each interface states which of its calls may come from workers). An
// empty slot means the service is not there, and the library goes without it.
// The slot is atomic, so a registration is seen by every thread at once; what
// is registered must outlive every call into it, so a stand-in is taken away
// only once the work that may call it has ended.
template <class Service>
class Provided {
public:
    static Service* get() { return slot().load(std::memory_order_acquire); }
    // Registers `service` (or none) and returns the one it replaces.
    static Service* set(Service* service) { return slot().exchange(service, std::memory_order_acq_rel); }

private:
    static std::atomic<Service*>& slot()
    {
        static std::atomic<Service*> current{nullptr};
        return current;
    }
};

// A yes-or-no question to the registered provider, or `none` when there is no
// provider.
template <class Service>
bool askProvider(bool (Service::*question)(), bool none = false)
{
    Service* service = Provided<Service>::get();
    return service ? (service->*question)() : none;
}

// Registers a provider for the guard's lifetime and puts back the one before,
// so that a test that swaps in its own leaves nothing behind, even when an
// assertion ends it early.
template <class Service>
class ScopedProvider {
public:
    explicit ScopedProvider(Service* service) : m_previous(Provided<Service>::set(service)) {}
    ~ScopedProvider() { Provided<Service>::set(m_previous); }
    ScopedProvider(const ScopedProvider&) = delete;
    ScopedProvider& operator=(const ScopedProvider&) = delete;

private:
    Service* m_previous;
};

} // namespace corbelia
