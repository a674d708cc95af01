#include "interface/FontsAhead.h"

#include "platform/FontFiles.h"

#include <QFontDatabase>
#include <clocale>
#include <condition_variable>
#include <functional>
#include <locale.h>
#include <mutex>
#include <thread>

namespace corbelia {

namespace {

// A read made on a thread of its own, waited for by any thread. The wait is
// a plain lock and condition, which tools that watch threads (valgrind's
// helgrind) see as the threads do; a future's wait they cannot see.
class Ahead {
public:
    ~Ahead()
    {
        wait();
        if (m_thread.joinable()) m_thread.join();
    }

    // False when a read was started before.
    bool start(std::function<void()> work)
    {
        const std::lock_guard<std::mutex> locked(m_lock);
        if (m_started) return false;
        m_started = true;
        m_running = true;
        m_thread = std::thread([this, work = std::move(work)] {
            work();
            const std::lock_guard<std::mutex> done(m_lock);
            m_running = false;
            m_finished.notify_all();
        });
        return true;
    }

    void wait()
    {
        std::unique_lock<std::mutex> locked(m_lock);
        m_finished.wait(locked, [this] { return !m_running; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_started = false;
    bool m_running = false;
    std::thread m_thread;
};

Ahead& configurationRead()
{
    static Ahead read;
    return read;
}

Ahead& listRead()
{
    static Ahead read;
    return read;
}

} // namespace

void FontsAhead::readConfiguration()
{
    // Fontconfig reads the numbers of its files by the locale's decimal
    // point: the thread reads by a locale of its own, which a change of the
    // process's locale meanwhile leaves alone.
    configurationRead().start([] {
        const locale_t own = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const locale_t was = own ? uselocale(own) : locale_t(nullptr);
        FontFiles::preferPlainFiles();
        if (own) {
            uselocale(was);
            freelocale(own);
        }
    });
}

void FontsAhead::waitForConfiguration()
{
    configurationRead().wait();
}

void FontsAhead::waitForList()
{
    listRead().wait();
}

bool FontsAhead::hasFamily(const QString& family)
{
    waitForList();
    return QFontDatabase::hasFamily(family);
}

FontsAhead::FontsAhead()
{
    listRead().start([] {
        waitForConfiguration();
        (void)QFontDatabase::families();
    });
}

FontsAhead::~FontsAhead()
{
    waitForList();
}

} // namespace corbelia
