/*
 * Puts a focusable, mouse-transparent widget over a link in painted text, so that Return, Enter or
 * an accessible press all end in open().
 */
#include "coworker/panel/LinkStop.h"

#include "coworker/panel/AnswerRuns.h"
#include "interface/Accessibility.h"

#include <QKeyEvent>

namespace corbelia {

LinkStop::LinkStop(const QString& words, const QString& target, QWidget* text)
    : QWidget(text)
    , m_target(target)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(words.trimmed());
    setAccessibleDescription(target);
    Accessibility::makePressable(this, QAccessible::Link, [this] {
        open();
        return true;
    });
}

void LinkStop::place(const QList<QRectF>& pieces)
{
    // An empty list clears the pieces but leaves the geometry where it was. toAlignedRect() rounds
    // outwards, so a piece from x 10.4 to 50.2 is covered from 10 to 51.
    m_pieces = pieces;
    if (!pieces.isEmpty()) setGeometry(pieces.first().toAlignedRect());
}

void LinkStop::open() const
{
    // The one rule a click goes by: only the schemes it opens.
    openLink(m_target);
}

void LinkStop::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LinkStop::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The ring also surrounds pieces outside this widget's own rectangle, so the parent has to
    // repaint.
    if (parentWidget()) parentWidget()->update();
}

void LinkStop::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (parentWidget()) parentWidget()->update();
}

} // namespace corbelia
