/*
 * Keeps the state of a find in either a text view or a web page, and drives the bar that shows it.
 * Edits reach setQuery(), which restarts a timer; search() then counts the matches and reveals
 * one, or hands the query to the web engine. The bar sends its actions to TextFind and redraws
 * from it on changed(). webShown() decides which of the two paths a search or a step takes.
 */
#include "viewers/TextFind.h"

#include "viewers/FileEdit.h"

#include "interface/FindBarChrome.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace corbelia {

namespace {

// Session to its viewer's find, both held weakly.
QHash<const FileEdit*, std::pair<QPointer<FileEdit>, QPointer<TextFind>>>& registry()
{
    static QHash<const FileEdit*, std::pair<QPointer<FileEdit>, QPointer<TextFind>>> table;
    return table;
}

} // namespace

// Registering another find for the same session replaces the earlier one.
void TextFind::registerFor(TextFind* find, FileEdit* edit)
{
    if (!edit) return;
    registry().insert(edit, {QPointer<FileEdit>(edit), QPointer<TextFind>(find)});
}

TextFind* TextFind::finder(FileEdit* edit)
{
    const auto it = registry().constFind(edit);
    // The key is a bare address that a later session could reuse, so the weak pointer stored
    // beside it must still be alive for the entry to count.
    if (it == registry().constEnd() || !it->first || !it->second) return nullptr;
    return it->second;
}

void TextFind::setQuery(const QString& query)
{
    // An unchanged query stops here, so text that sync() writes into the field can't start another
    // round if it comes back as an edit.
    if (m_query == query) return;
    m_query = query;
    Q_EMIT changed();
    scheduleSearch();
}

void TextFind::open()
{
    // Focus is requested even when the find is already open, but only a real opening searches
    // again. The query survives close(), so reopening searches for it.
    ++m_focusTurn;
    Q_EMIT focusRequested();
    if (m_open) return;
    m_open = true;
    Q_EMIT changed();
    scheduleSearch();
}

void TextFind::close()
{
    if (!m_open) return;
    // A search still waiting is dropped, and the counts are reset before changed() so that
    // listeners read the closed state.
    if (m_pending) m_pending->stop();
    m_open = false;
    m_count = m_current = 0;
    m_notFound = false;
    Q_EMIT changed();
    cleared();
    if (webShown() && web) {
        web->page()->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"));
        web->setFocus();
    } else if (text && text->window()) {
        text->setFocus();
    }
}

void TextFind::scheduleSearch()
{
    if (!m_pending) {
        m_pending = new QTimer(this);
        m_pending->setSingleShot(true);
        m_pending->setInterval(debounce);
        connect(m_pending, &QTimer::timeout, this, &TextFind::search);
    }
    // Starting a running timer restarts it, so a burst of edits leads to one search after the
    // last.
    m_pending->start();
}

void TextFind::search()
{
    // The query can be set while the find is closed; the timer still fires, and the search ends
    // here.
    if (!m_open) return;
    const QString q = m_query.trimmed();
    set(m_notFound, false);
    // The page path keeps no count or position, only whether something was found.
    if (webShown()) {
        set(m_count, 0);
        set(m_current, 0);
        if (!q.isEmpty()) findInPage(false);
        return;
    }
    if (q.isEmpty()) {
        set(m_count, 0);
        set(m_current, 0);
        cleared();
        return;
    }
    const auto [n, first] = matches(q);
    set(m_count, n);
    set(m_current, 0);
    // The position is 1-based, and clamping keeps it within the matches: with n = 3, a first of 0
    // selects 1 and a first of 5 selects 3.
    if (n >= 1) select(std::clamp(first, 1, n));
}

void TextFind::step(int delta)
{
    if (webShown()) {
        findInPage(delta < 0);
        return;
    }
    if (m_count < 1) return;
    const int c = std::max(m_current, 1);
    // Wraps at both ends. With 5 matches, stepping +1 from 5 gives (4 + 1) % 5 = 0, so match 1;
    // stepping -1 from 1 gives -1 % 5 = -1, then 4, so match 5. Adding m_count is needed because %
    // keeps the sign in C++.
    select(((c - 1 + delta) % m_count + m_count) % m_count + 1);
}

void TextFind::select(int index)
{
    set(m_current, index);
    reveal(index);
}

bool TextFind::webShown() const
{
    // isHidden() stays false when only an ancestor is out of sight, so the web path still applies
    // then.
    return web && web->window() && !web->isHidden();
}

void TextFind::findInPage(bool backwards)
{
    const QString q = m_query.trimmed();
    if (!web || q.isEmpty()) return;
    QPointer<TextFind> self(this);
    // The result arrives asynchronously, possibly after this object is gone, hence the weak
    // pointer.
    web->page()->findText(q, backwards ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                          [self](const QWebEngineFindTextResult& result) {
                              if (self) self->set(self->m_notFound, result.numberOfMatches() == 0);
                          });
}

QString TextFind::statusText(bool webPage) const
{
    if (m_query.isEmpty()) return QString();
    if (webPage) return m_notFound ? QStringLiteral("Not found") : QString();
    return QStringLiteral("%1/%2").arg(m_current).arg(m_count);
}

QString TextFind::spokenStatus(bool webPage) const
{
    if (m_query.isEmpty()) return QString();
    if (webPage) return m_notFound ? QStringLiteral("Not found") : QString();
    if (m_count == 0) return QStringLiteral("No matches");
    return QStringLiteral("%1 of %2").arg(m_current).arg(m_count);
}

TextFindBar::TextFindBar(TextFind& find, bool webPage, QWidget* parent)
    : QWidget(parent)
    , m_find(&find)
    , m_web(webPage)
    , m_chrome(new FindBarChrome(webPage ? QStringLiteral("Find in page") : QStringLiteral("Find in file"), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chrome);
    m_chrome->queryEdited = [this](const QString& text) {
        if (m_find) m_find->setQuery(text);
    };
    m_chrome->step = [this](int delta) {
        if (m_find) m_find->step(delta);
    };
    m_chrome->done = [this] {
        if (m_find) m_find->close();
    };
    // One changed() refreshes the query and both statuses together; sync() is also called once
    // below, as the find may already hold a query.
    connect(&find, &TextFind::changed, this, &TextFindBar::sync);
    connect(&find, &TextFind::focusRequested, m_chrome, &FindBarChrome::focusField);
    sync();
}

QLineEdit* TextFindBar::field() const
{
    return m_chrome->field();
}

QSize TextFindBar::sizeHint() const
{
    return m_chrome->sizeHint();
}

QString TextFindBar::shownStatus() const
{
    return m_find ? m_find->statusText(m_web) : QString();
}

void TextFindBar::sync()
{
    if (!m_find) return;
    m_chrome->showQuery(m_find->query());
    const QString spoken = m_find->spokenStatus(m_web);
    m_chrome->setCount(shownStatus(), spoken, spoken.isEmpty());
}

} // namespace corbelia
