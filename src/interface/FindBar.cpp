/*
 * Ties a find model to the bar's chrome in both directions. Edits, steps and closing go from the
 * chrome's callbacks to the model, and the model's `changed` signal leads back to sync, which
 * refreshes the field and count. By comparing the model with what it last saw, sync also decides
 * when to schedule a search, focus the field or speak a result.
 */
#include "interface/FindBar.h"

#include "interface/Announcer.h"
#include "interface/FindBarChrome.h"

#include <QVBoxLayout>

namespace corbelia {

// The remembered values are taken from the model as it stands, so the first sync finds no
// difference and neither searches, speaks nor asks for focus. The model is held by reference and
// has to outlive the bar.
FindBar::FindBar(FindBarModel& find, QWidget* parent)
    : QWidget(parent)
    , m_find(find)
    , m_chrome(new FindBarChrome(find.placeholderText(), this))
    , m_query(find.query())
    , m_focusTurn(find.focusTurn())
    , m_finished(find.finished())
    , m_current(find.current())
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chrome);
    m_chrome->queryEdited = [this](const QString& text) { m_find.setQuery(text); };
    m_chrome->step = [this](int delta) { m_find.step(delta); };
    m_chrome->done = [this] { m_find.close(); };
    connect(&find, &FindBarModel::changed, this, &FindBar::sync);
    sync();
}

QSize FindBar::sizeHint() const
{
    return m_chrome->sizeHint();
}

QString FindBar::countText(const QString& query, bool noText, bool finished, int current, int count)
{
    if (query.isEmpty()) return {};
    // Until the search has finished, a document without text still shows 0/0.
    if (noText && finished && count == 0) return QStringLiteral("No text");
    return QStringLiteral("%1/%2").arg(current).arg(count);
}

QString FindBar::spokenCount(const QString& query, bool noText, bool finished, int current, int count)
{
    if (query.isEmpty()) return {};
    if (noText && finished && count == 0) return QStringLiteral("No text");
    return QStringLiteral("%1 of %2").arg(current).arg(count);
}

// Takes no `finished` flag: sync asks for it once the search has ended.
QString FindBar::announcement(const QString& query, bool noText, int count)
{
    if (query.isEmpty()) return {};
    if (noText && count == 0) return QStringLiteral("This document has no text");
    if (count == 0) return QStringLiteral("No matches");
    if (count == 1) return QStringLiteral("1 match");
    // Plain digits: the count is read out, never grouped.
    return QString::number(count) + QStringLiteral(" matches");
}

QString FindBar::countText() const
{
    return countText(m_find.query(), m_find.noText(), m_find.finished(), m_find.current(), m_find.count());
}

QString FindBar::spokenCount() const
{
    return spokenCount(m_find.query(), m_find.noText(), m_find.finished(), m_find.current(), m_find.count());
}

void FindBar::sync()
{
    m_chrome->showQuery(m_find.query());
    m_chrome->setCount(countText(), spokenCount(), m_find.query().isEmpty());
    if (m_find.focusTurn() != m_focusTurn) {
        m_focusTurn = m_find.focusTurn();
        m_chrome->focusField();
    }
    // Worked out before the remembered phrase and finished state are updated below; afterwards a
    // new search would look like the old one.
    const bool sameSearch = m_find.query() == m_query && m_finished && m_find.finished();
    if (m_find.query() != m_query) {
        // Remembered before the call, so a `changed` raised from within scheduleSearch finds the
        // phrase equal and does not schedule again.
        m_query = m_find.query();
        m_find.scheduleSearch();
    }
    if (m_find.finished() != m_finished) {
        m_finished = m_find.finished();
        // Speech hangs on the turn from unfinished to finished, so a model must show `finished` as
        // false in between for a new search to be heard.
        if (m_finished) {
            const QString said = announcement(m_find.query(), m_find.noText(), m_find.count());
            if (!said.isEmpty()) Announcer::announce(said);
        }
    }
    // A move to another match of the same finished search (Return, the
    // arrows, the keys of the window) changes no focus: the count's new
    // words are said as the label shows them.
    if (m_find.current() != m_current) {
        // Stored even when nothing is said, so a new search's first match is taken in silently.
        // Moving from 2 to 3 among 12 finished matches says "3 of 12".
        m_current = m_find.current();
        if (sameSearch && m_current > 0) Announcer::announce(spokenCount());
    }
}

} // namespace corbelia
