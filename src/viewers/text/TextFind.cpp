/*
 * Runs the find and replace of one text viewer and lays out the bar that drives it. Typing passes
 * from the bar to the model, which waits out a short timer, asks the viewer's callbacks for
 * matches (or the web engine while a page is shown) and selects one. State comes back through the
 * changed signal, on which the bar and its replace row refresh themselves from the model. A search
 * does nothing while the find is closed; closing zeroes the counts but keeps the query for the
 * next opening.
 */
#include "viewers/text/TextFind.h"

#include "viewers/FileEdit.h"
#include "viewers/text/HTMLPage.h"

#include "interface/FindBarChrome.h"
#include "interface/Symbols.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace corbelia {

namespace {

// Session to its viewer's find, both held weakly.
QHash<const FileEdit*, std::pair<QPointer<FileEdit>, QPointer<TextFind>>>& registry()
{
    static QHash<const FileEdit*, std::pair<QPointer<FileEdit>, QPointer<TextFind>>> table;
    return table;
}

// The replacement's field with its glyph, drawn as the find field's row is.
class ReplaceFieldRow : public QWidget {
public:
    explicit ReplaceFieldRow(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The parts add up to 226.2, rounded up to 227 so that the fraction is not cut off.
    QSize sizeHint() const override
    {
        // 13.2 inset, glyph, 8.8, field 184.8, 4.4 inset.
        return {static_cast<int>(std::ceil(13.2 + 15 + 8.8 + 184.8 + 4.4)), 44};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(p, QRectF(13.2, 0, 15, height()), QStringLiteral("arrow.triangle.2.circlepath"),
                      QColor::fromRgbF(1, 1, 1, 0.62f), 13.75);
    }
};

} // namespace

void TextFind::registerFor(TextFind* find, FileEdit* edit)
{
    if (!edit) return;
    // A later registration for the same session replaces the earlier one, so the newest viewer's
    // find answers.
    registry().insert(edit, {QPointer<FileEdit>(edit), QPointer<TextFind>(find)});
}

TextFind* TextFind::finder(FileEdit* edit)
{
    const auto it = registry().constFind(edit);
    // Entries stay in the table after their objects die. The weak pointers turn such an entry into
    // null, also when a new session happens to get the old one's address as its key.
    if (it == registry().constEnd() || !it->first || !it->second) return nullptr;
    return it->second;
}

void TextFind::setQuery(const QString& query)
{
    if (m_query == query) return;
    m_query = query;
    Q_EMIT changed();
    scheduleSearch();
}

// Plain find always leaves replace mode. When the find is already open this only asks for the
// focus again, as the query has not changed.
void TextFind::open()
{
    set(m_replacing, false);
    ++m_focusTurn;
    Q_EMIT focusRequested();
    if (m_open) return;
    m_open = true;
    Q_EMIT changed();
    scheduleSearch();
}

void TextFind::openReplace()
{
    // This must come first, because open() switches replacing off.
    open();
    set(m_replacing, canReplace());
}

void TextFind::setReplacement(const QString& replacement)
{
    set(m_replacement, replacement);
}

void TextFind::replace()
{
    // Replacing turns on only in openReplace(), when both replace callbacks are set, so this check
    // also keeps an empty function from being called.
    if (!m_open || !m_replacing || m_query.trimmed().isEmpty()) return;
    // The search below takes the place of the waiting one, which would otherwise run a second
    // time.
    if (m_pending) m_pending->stop();
    replaceSelected(m_replacement);
    // The matches are counted again from the text as it is now, and the one
    // after the replaced text is selected.
    search();
}

void TextFind::replaceAll()
{
    if (!m_open || !m_replacing || m_query.trimmed().isEmpty()) return;
    if (m_pending) m_pending->stop();
    replaceEvery(m_replacement);
    // The recount need not give zero: turning three "cat" into "cats" leaves three matches of
    // "cat".
    search();
}

void TextFind::close()
{
    if (!m_open) return;
    if (m_pending) m_pending->stop();
    m_open = false;
    m_replacing = false;
    // The fields are assigned directly, not through set(), so that listeners get a single signal
    // with the whole closed state.
    m_count = m_current = 0;
    m_notFound = false;
    Q_EMIT changed();
    cleared();
    if (webShown() && web) {
        web->clearFound();
        web->web()->setFocus();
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
    // Starting a running timer restarts it, so only a pause in typing searches: keys at 0, 50 and
    // 100 ms give one search at 220 ms.
    m_pending->start();
}

void TextFind::search()
{
    // The timer may be started while the find is closed, since setQuery() does not check; such a
    // search ends here.
    if (!m_open) return;
    const QString q = m_query.trimmed();
    set(m_notFound, false);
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
    // The new count is signalled while no match is current, so listeners never see an old position
    // beside a new count.
    const auto [n, first] = matches(q);
    set(m_count, n);
    set(m_current, 0);
    // With no matches the clamp would have its bounds reversed, which is undefined, hence the
    // check. A first match of 0 becomes 1.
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
    // Wraps at both ends. Of 12 matches, a step on from 12 gives (11 + 1) % 12 + 1 = 1; a step
    // back from 1 gives -1, which the added 12 lifts to 11, so match 12.
    select(((c - 1 + delta) % m_count + m_count) % m_count + 1);
}

// Callers pass an index from 1 to the count. The match is revealed even if it was already current,
// so stepping through a single match brings it back into view.
void TextFind::select(int index)
{
    set(m_current, index);
    reveal(index);
}

bool TextFind::webShown() const
{
    const QWidget* view = web ? web->web() : nullptr;
    return view && view->window() && !view->isHidden();
}

void TextFind::findInPage(bool backwards)
{
    const QString q = m_query.trimmed();
    if (!web || q.isEmpty()) return;
    // The answer may come after this find is gone, so the callback holds it weakly.
    QPointer<TextFind> self(this);
    web->find(q, backwards, [self](int matches) {
        if (self) self->set(self->m_notFound, matches == 0);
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
    m_chrome->queryEdited = [this](const QString& text) {
        if (m_find) m_find->setQuery(text);
    };
    m_chrome->step = [this](int delta) {
        if (m_find) m_find->step(delta);
    };
    m_chrome->done = [this] {
        if (m_find) m_find->close();
    };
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
    const QSize find = m_chrome->sizeHint();
    // Tests isHidden() and not isVisible(), because a child of a bar that is not yet on screen is
    // never visible. The gap of 8.8 rounds to 9, as in place().
    if (!m_replace || m_replace->isHidden()) return find;
    const QSize replace = m_replace->sizeHint();
    return {std::max(find.width(), replace.width()),
            find.height() + static_cast<int>(std::round(rowGap)) + replace.height()};
}

void TextFindBar::resizeEvent(QResizeEvent*)
{
    place();
}

void TextFindBar::place()
{
    // Both capsules keep to the bar's trailing edge, the replacement under
    // the phrase.
    const QSize find = m_chrome->sizeHint();
    m_chrome->setGeometry(width() - find.width(), 0, find.width(), find.height());
    if (m_replace && !m_replace->isHidden()) {
        const QSize replace = m_replace->sizeHint();
        m_replace->setGeometry(width() - replace.width(), find.height() + static_cast<int>(std::round(rowGap)),
                               replace.width(), replace.height());
    }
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
    const bool replacing = m_find->replacing();
    // The replace row is made the first time it is needed, so a find that cannot replace never has
    // one.
    if (replacing && !m_replace) {
        m_replace = new ReplaceRow(*m_find, this);
        m_replace->escape = [this] {
            // The chrome's handler is looked up at each key press, so it can be set after the row
            // is made.
            if (m_chrome->escape) m_chrome->escape();
        };
        setTabOrder(m_chrome->field(), m_replace->field());
    }
    if (m_replace) {
        // Must be read before setVisible(). A new row starts hidden, so its first showing counts
        // as a change.
        const bool changed = m_replace->isHidden() == replacing;
        m_replace->setVisible(replacing);
        m_replace->sync();
        if (changed) {
            // The bar grows and shrinks below its trailing top corner, where
            // its host placed it.
            updateGeometry();
            const QSize hint = sizeHint();
            const QRect was = geometry();
            // Keeps the right edge still: a bar at x 500, 300 wide, that needs 340 moves to x 460
            // and still ends at 800.
            setGeometry(was.x() + was.width() - hint.width(), was.y(), hint.width(), hint.height());
            // Qt holds resize events back while a widget is hidden, so the parts are placed here
            // directly.
            place();
        }
    }
}

ReplaceRow::ReplaceRow(TextFind& find, QWidget* parent)
    : GlassPill(false, false, parent)
    , m_find(&find)
{
    setObjectName(QStringLiteral("ReplaceBar"));
    auto* row = new ReplaceFieldRow(this);
    m_field = FindBarChrome::glassField(QStringLiteral("Replace with"), row);
    m_field->setObjectName(QStringLiteral("ReplaceBarField"));
    m_field->setGeometry(static_cast<int>(13.2 + 15 + 8.8), 0, 185, 44);
    m_field->installEventFilter(this);
    addItem(row);
    m_one = new GlassTextButton(QStringLiteral("Replace"), std::nullopt, true, false, [this] {
        if (m_find) m_find->replace();
    });
    m_all = new GlassTextButton(QStringLiteral("All"), std::nullopt, true, false, [this] {
        if (m_find) m_find->replaceAll();
    });
    m_all->setAccessibleName(QStringLiteral("Replace all"));
    addItem(m_one);
    addItem(m_all);
    // textEdited reports only the user's typing, so the setText() in sync() does not come back
    // here.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_find) m_find->setReplacement(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_find) m_find->replace();
        // Puts the focus back in the field, wherever replacing and revealing left it, so Return
        // can be pressed again.
        m_field->setFocus(Qt::OtherFocusReason);
    });
    resize(sizeHint());
    sync();
}

void ReplaceRow::sync()
{
    if (!m_find) return;
    // Setting the same text again would move the cursor to the end on each key typed in the
    // middle.
    if (m_field->text() != m_find->replacement()) m_field->setText(m_find->replacement());
    const bool any = m_find->count() > 0;
    m_one->setDisabled(!any);
    m_all->setDisabled(!any);
}

bool ReplaceRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress && escape &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        escape();
        // Consumes the key, so the field does not handle it as well.
        return true;
    }
    return GlassPill::eventFilter(watched, event);
}

} // namespace corbelia
