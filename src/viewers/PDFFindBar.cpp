/*
 * Shows the state of a PDFFind and passes the user's input back to it. Typing, Return, the buttons
 * and Escape call the finder, and its changed signal runs sync, which refreshes the field, the
 * count and the focus. The finder is held by a guarded pointer that is tested before use, so the
 * bar can outlive it.
 */
#include "viewers/PDFFindBar.h"

#include "interface/Fonts.h"
#include "viewers/PDFFind.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace corbelia {

PDFFindBar::PDFFindBar(PDFFind& find, QWidget* parent)
    : QWidget(parent)
    , m_find(&find)
    , m_field(new QLineEdit(this))
    , m_count(new QLabel(this))
{
    // Lets what lies behind the bar show outside the capsule's round ends.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(6);
    m_field->setPlaceholderText(PDFFind::placeholder());
    m_field->setFont(interFont(13.2, 400));
    m_field->setFrame(false);
    m_field->setMinimumWidth(180);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #1C1C1E; }"));
    m_count->setFont(interFont(13.2, 400));
    m_count->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    auto button = [this, row](const QString& text, const QString& tip, std::function<void()> action) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setFont(interFont(13.2, 500));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [action] { action(); });
        row->addWidget(b);
    };
    button(QStringLiteral("‹"), QStringLiteral("Previous"), [this] {
        if (m_find) m_find->step(-1);
    });
    button(QStringLiteral("›"), QStringLiteral("Next"), [this] {
        if (m_find) m_find->step(1);
    });
    button(QStringLiteral("Done"), QStringLiteral("Done"), [this] {
        if (m_find) m_find->close();
    });
    // textEdited fires for the user's typing but not for setText, so sync can write the field
    // without sending the query back.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_find) m_find->setQuery(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_find) m_find->step(1);
    });
    connect(&find, &PDFFind::changed, this, &PDFFindBar::sync);
    // The signal reports later changes, so the first state is fetched here.
    sync();
}

QString PDFFindBar::countText() const
{
    if (!m_find) return {};
    // Tested before the query, so a PDF without text says so even while the field is empty.
    if (m_find->noText()) return QStringLiteral("No text");
    if (m_find->query().trimmed().isEmpty()) return {};
    // Stays blank while the search still runs, since a match may yet turn up.
    if (m_find->count() == 0) return m_find->finished() ? QStringLiteral("No matches") : QString();
    return QStringLiteral("%1 of %2").arg(m_find->current()).arg(m_find->count());
}

void PDFFindBar::sync()
{
    if (!m_find) return;
    // Writing an equal text would still move the cursor to the end and drop the selection and undo
    // history.
    if (m_field->text() != m_find->query()) m_field->setText(m_find->query());
    m_count->setText(countText());
    // A changed number is a new request for focus. It is remembered, so later changed signals
    // leave the focus and selection alone.
    if (m_find->focusTurn() != m_focusTurn) {
        m_focusTurn = m_find->focusTurn();
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    }
}

void PDFFindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_find) {
        m_find->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void paintFindBarGround(QWidget* bar)
{
    QPainter painter(bar);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset puts the 1 pixel outline on whole pixels inside the widget. A bar 36
    // high gives a box of 35 and a radius of 17.5, so the ends are half circles.
    const QRectF box = QRectF(bar->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, QColor(255, 255, 255, 245));
    painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    painter.drawPath(shape);
}

void PDFFindBar::paintEvent(QPaintEvent*)
{
    paintFindBarGround(this);
}

} // namespace corbelia
