/*
 * Turns running counts into one throttled toast. Counts arrive through noteFound while the total
 * is unknown and nothing is done, then through noteDone; both pass the same timing check before
 * tell shows a text. The toast's handle is kept between calls and handed back to the notices,
 * until finish dismisses it.
 */
#include "library/ImportProgress.h"

#include "library/LibraryNotices.h"
#include "library/Library.h"
#include "platform/Date.h"
#include "platform/MainThread.h"

#include <QLocale>

namespace corbelia {

namespace {

std::function<double()>& clock()
{
    static std::function<double()> reading;
    return reading;
}

QString items(int n)
{
    return n == 1 ? QStringLiteral("item") : QStringLiteral("items");
}

} // namespace

// The distant past as last-told time means only the one-second start rule holds back the first
// toast.
ImportProgress::ImportProgress(std::optional<int> total, QObject* parent)
    : QObject(parent)
    , m_started(now())
    , m_told(Date::distantPast().seconds)
{
    setTotal(total);
}

void ImportProgress::setClockForTesting(std::function<double()> reading)
{
    clock() = std::move(reading);
}

double ImportProgress::now()
{
    return clock() ? clock()() : Date::now().seconds;
}

void ImportProgress::setTotal(const std::optional<int>& total)
{
    if (total == m_total) return;
    m_total = total;
    Q_EMIT totalChanged();
}

QString ImportProgress::lookingText(int found)
{
    if (found < 1) return QStringLiteral("Looking through what’s being added…");
    return QStringLiteral("Looking through ") + QLocale().toString(found) + u' ' + items(found) + QChar(0x2026);
}

// The noun follows the total when there is one: 1 of 3 gives "items", 1 without a total gives
// "item".
QString ImportProgress::addingText(int done, const std::optional<int>& total)
{
    QString text = QStringLiteral("Adding ") + QLocale().toString(done);
    if (total) text += QStringLiteral(" of ") + QLocale().toString(*total);
    return text + u' ' + items(total ? *total : done) + QChar(0x2026);
}

// Both limits are strict: started at 100 and told at 101.2, a call at 101.6 is refused and one at
// 101.8 passes.
bool ImportProgress::mayTell(double at) const
{
    return at - m_started > 1.0 && at - m_told > 0.5;
}

void ImportProgress::tell(const QString& text, double at)
{
    m_told = at;
    if (LibraryNotices* notices = LibraryNotices::current())
        m_toast = notices->show(text, std::nullopt, std::nullopt, std::nullopt, m_toast);
}

void ImportProgress::noteFound(int n)
{
    CORBELIA_ASSERT_MAIN();
    // A lower count arriving late never makes the number go back.
    m_found = std::max(m_found, n);
    const double at = now();
    if (isToolServer() || m_finished || m_total || m_done != 0) return;
    if (!mayTell(at)) return;
    tell(lookingText(m_found), at);
}

void ImportProgress::noteDone(int n)
{
    CORBELIA_ASSERT_MAIN();
    if (n != m_done) {
        m_done = n;
        // Observers hear of each changed count, even when the toast is held back below.
        Q_EMIT doneChanged();
    }
    const double at = now();
    if (isToolServer() || (m_total && m_done >= *m_total)) return;
    if (!mayTell(at)) return;
    tell(addingText(m_done, m_total), at);
}

void ImportProgress::finish()
{
    CORBELIA_ASSERT_MAIN();
    m_finished = true;
    if (LibraryNotices* notices = LibraryNotices::current(); notices && m_toast) notices->dismiss(*m_toast);
    m_toast.reset();
}

} // namespace corbelia
