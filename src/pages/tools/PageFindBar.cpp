/*
 * Keeps a find bar's chrome and the shared PageFind in step. What the user types or presses in the
 * chrome goes to PageFind, whose changed signal runs sync(), and sync() reads the phrase, the
 * place and the count back into the chrome. The bar remembers just the last focus turn and count
 * it saw, to tell when to take the keyboard or announce.
 */
#include "pages/tools/PageFindBar.h"

#include "interface/Announcer.h"
#include "interface/FindBarChrome.h"
#include "pages/tools/PageFind.h"

#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace corbelia {

PageFindBar::PageFindBar(PageFind& find, QWidget* parent)
    : QWidget(parent)
    , m_find(find)
    , m_chrome(new FindBarChrome(QStringLiteral("Find in page"), this))
{
    setObjectName(QStringLiteral("PageFindBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chrome);
    // Taken over before the first sync(), so that a bar made while find is already open neither
    // grabs the focus nor announces an old count.
    m_focusTurn = find.focusTurn();
    m_count = find.count();
    m_chrome->queryEdited = [this](const QString& text) {
        // This stores the phrase without searching. Each further keystroke restarts the 100 ms
        // wait, so a quick burst of typing ends in one search.
        m_find.setQuery(text);
        m_find.searchAgain(m_find.view(), true, 100);
    };
    m_chrome->step = [this](int delta) { m_find.step(delta); };
    m_chrome->done = [this] { m_find.close(true); };
    m_chrome->escape = [this] { m_find.close(true); };
    connect(&find, &PageFind::changed, this, &PageFindBar::sync);
    sync();
}

Transition PageFindBar::transition()
{
    const double f = slowMotion();
    Transition t;
    const Animation in = Animation::timed(0.2 * f, curveA());
    const Animation out = Animation::timed(0.09 * f, curveA());
    t.insertion = {0.97, 0, in, in};
    t.removal = {0.98, 0, out, out};
    return motionAware(t);
}

QSize PageFindBar::sizeHint() const
{
    return m_chrome->sizeHint();
}

QString PageFindBar::countText(const QString& query, int current, int count)
{
    if (query.isEmpty()) return {};
    return QStringLiteral("%1/%2").arg(current).arg(count);
}

QString PageFindBar::spokenCount(const QString& query, int current, int count)
{
    if (query.isEmpty()) return {};
    if (count == 0) return QStringLiteral("No matches");
    const QLocale locale;
    return QStringLiteral("Match ") + locale.toString(current) + QStringLiteral(" of ") + locale.toString(count);
}

QString PageFindBar::announcement(int count)
{
    if (count == 0) return QStringLiteral("No matches");
    if (count == 1) return QStringLiteral("1 match");
    return QLocale().toString(count) + QStringLiteral(" matches");
}

void PageFindBar::sync()
{
    m_chrome->showQuery(m_find.query());
    m_chrome->setCount(countText(m_find.query(), m_find.current(), m_find.count()),
                       spokenCount(m_find.query(), m_find.current(), m_find.count()), false);
    // PageFind::open() raises the turn on every call, so opening find again with the bar already
    // up still brings the keyboard back to the field.
    if (m_find.focusTurn() != m_focusTurn) {
        m_focusTurn = m_find.focusTurn();
        m_chrome->focusField();
    }
    if (m_find.count() != m_count) {
        m_count = m_find.count();
        // Heard only while the phrase is being typed, not while the page is edited.
        if (m_chrome->field()->hasFocus() && !m_find.query().isEmpty()) Announcer::announce(announcement(m_count));
    }
}

} // namespace corbelia
