/*
 * Decides when a poppler call must stop, from a deadline, the owner's flag and a process-wide quit
 * flag. Both callbacks lead to spent(), which keeps its first yes.
 */
#include "media/PDFBudget.h"

#include <QCoreApplication>
#include <mutex>

namespace corbelia {

namespace {

std::atomic<bool>& quitting()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// The quit cuts calls short before the workers that run them are joined.
void stopAtQuit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { PDFBudget::stopAll(); });
    });
}

} // namespace

// The time runs from here, not from the first ask, so a budget of zero is spent at once.
PDFBudget::PDFBudget(std::chrono::milliseconds within, const std::atomic<bool>* cancelled)
    : m_deadline(std::chrono::steady_clock::now() + within), m_cancelled(cancelled)
{
    stopAtQuit();
}

bool PDFBudget::spent()
{
    // Once fired, no source is read again: an owner clearing its flag cannot turn the answer back.
    if (!m_fired)
        m_fired = quitting().load(std::memory_order_relaxed) ||
                  (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) ||
                  std::chrono::steady_clock::now() >= m_deadline;
    return m_fired;
}

QVariant PDFBudget::closure()
{
    // The address travels as an integer, so the budget must stay in place until the call returns.
    return QVariant::fromValue(reinterpret_cast<quintptr>(this));
}

bool PDFBudget::stopQt(const QVariant& closure)
{
    auto* budget = reinterpret_cast<PDFBudget*>(closure.value<quintptr>());
    return budget && budget->spent();
}

bool PDFBudget::stop(void* budget)
{
    return budget && static_cast<PDFBudget*>(budget)->spent();
}

void PDFBudget::stopAll()
{
    quitting().store(true);
}

} // namespace corbelia
