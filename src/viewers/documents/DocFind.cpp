/*
 * Keeps the state of a find bar on top of an engine that a preview lends. A query passes from
 * scheduleSearch through a restarted timer to search, which asks the engine for a count; answer
 * stores the number and shows the first match. From then on step moves among the matches already
 * counted, without counting again. Search and close both raise m_searches, and a reply carrying an
 * older number is dropped.
 */
#include "viewers/documents/DocFind.h"

#include <QTimer>

namespace corbelia {

DocFind::DocFind(QObject* parent)
    : FindBarModel(parent)
{
}

void DocFind::setQuery(const QString& query)
{
    set(m_query, query);
}

int DocFind::attach(Engine engine)
{
    // The engine replaced is not cleared: its preview is already gone or
    // going.
    m_engine = std::move(engine);
    ++m_holder;
    if (m_open) scheduleSearch();
    Q_EMIT changed();
    return m_holder;
}

void DocFind::detach(int token)
{
    if (token != m_holder || !m_engine) return;
    m_engine.reset();
    m_count = 0;
    m_current = 0;
    Q_EMIT changed();
}

void DocFind::open()
{
    if (!m_engine) return;
    ++m_focusTurn;
    if (m_open) {
        Q_EMIT changed();
        return;
    }
    m_open = true;
    Q_EMIT changed();
    scheduleSearch();
}

void DocFind::scheduleSearch()
{
    if (!m_pending) {
        m_pending = new QTimer(this);
        m_pending->setSingleShot(true);
        m_pending->setInterval(debounce);
        connect(m_pending, &QTimer::timeout, this, &DocFind::search);
    }
    m_pending->start();
}

bool DocFind::searchPending() const
{
    return m_pending && m_pending->isActive();
}

void DocFind::search()
{
    // Raised before the early returns, so that even an empty query makes a count still under way
    // stale.
    const int token = ++m_searches;
    m_count = 0;
    m_current = 0;
    m_finished = false;
    Q_EMIT changed();
    const QString phrase = m_query.trimmed();
    if (!m_open || !m_engine) return;
    // The marks of the last search stay until this one answers.
    if (phrase.isEmpty()) {
        m_engine->clear();
        return;
    }
    // A copy, because the reply may come after detach has emptied m_engine, and answer still needs
    // show and clear.
    const Engine engine = *m_engine;
    const QPointer<DocFind> self(this);
    engine.count(phrase, [self, token, engine, phrase](int n) {
        if (self) self->answer(token, engine, phrase, n);
    });
}

void DocFind::answer(int token, const Engine& engine, const QString& phrase, int n)
{
    if (token != m_searches || !m_open) return;
    m_count = std::max(n, 0);
    m_finished = true;
    m_current = m_count >= 1 ? 1 : 0;
    Q_EMIT changed();
    if (m_count >= 1)
        engine.show(phrase, 1, 0);
    else
        engine.clear();
}

void DocFind::step(int delta)
{
    if (m_count < 1 || !m_engine) return;
    // With 5 matches, a step of -1 from match 1 gives (0 - 1) % 5 = -1, then 4 after adding
    // m_count, so match 5. Without that addition the result would be negative, since % keeps the
    // sign.
    const int c = std::max(m_current, 1);
    set(m_current, ((c - 1 + delta) % m_count + m_count) % m_count + 1);
    m_engine->show(m_query.trimmed(), m_current, delta);
}

void DocFind::close()
{
    if (!m_open) return;
    if (m_pending) m_pending->stop();
    // A count still under way answers an older search now.
    ++m_searches;
    if (m_engine) m_engine->clear();
    m_open = false;
    m_count = 0;
    m_current = 0;
    Q_EMIT changed();
}

} // namespace corbelia
