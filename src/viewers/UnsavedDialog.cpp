/*
 * Draws the card that asks about unsaved edits and the dimmed layer that holds it. The card only
 * reports: a button click, or Return, runs the matching callback if one is set, and taking the
 * card down is left to that callback's owner. The layer owns the card given to show and deletes it
 * on hide, so pointers to the card end there. A parent resize passes through the event filter to
 * the layer's geometry, whose resize event centres the card again.
 */
#include "viewers/UnsavedDialog.h"

#include "interface/Fonts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corbelia {

namespace {

// A capsule button: the accent one filled, the others a quiet glass.
class CapsuleButton : public QPushButton {
public:
    CapsuleButton(const QString& title, QColor ink, bool accent, QWidget* parent)
        : QPushButton(title, parent)
        , m_ink(ink)
        , m_accent(accent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(interFont(14.3, 500));
        setFixedHeight(40);
        // Comes after setFont, since refit measures with the button's current font.
        refit();
    }
    // Leaves 18 at each end of the title and rounds up so that no letter is cut: a title 61.2 wide
    // gives 97.2, so 98.
    void refit() { setFixedWidth(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + 36))); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so that the 1-wide outline falls on whole pixels; a height
        // of 40 leaves 39 and a radius of 19.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        if (m_accent) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? m_ink.darker(115) : m_ink);
        } else {
            painter.setPen(QPen(QColor(0, 0, 0, 20), 1));
            painter.setBrush(isDown() ? QColor(0, 0, 0, 20) : QColor(0, 0, 0, underMouse() ? 14 : 8));
        }
        painter.drawRoundedRect(box, r, r);
        painter.setPen(m_accent ? QColor(Qt::white) : m_ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_ink;
    bool m_accent;
};

QLabel* lineHeightLabel(const QString& text, const QFont& font, QColor colour, double lineHeight, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    // A fixed line height: the spacing is what the line height leaves over
    // the face's ink, half of it above and half below.
    const double leading = std::max(lineHeight - inkHeight(font), 0.0);
    // Escaped because a file name may hold angle brackets or ampersands. The text goes in with the
    // last arg, so a "%1" within it stays as written.
    label->setText(QStringLiteral("<div style='line-height:%1px'>%2</div>").arg(lineHeight).arg(text.toHtmlEscaped()));
    // A quarter of the leading goes above and a quarter below, cut to whole pixels: 7 gives 1 and
    // 1.
    label->setContentsMargins(0, int(leading / 4), 0, int(leading / 4));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

} // namespace

QString UnsavedDialog::message(const QString& filename)
{
    return QStringLiteral("Your edits to “") + filename +
           QStringLiteral("” aren’t saved to the file yet. They stay on this device until you save or discard them.");
}

UnsavedDialog::UnsavedDialog(const QString& filename, QWidget* parent)
    : QWidget(parent)
{
    // Must precede adjustSize: the wrapped text takes its height from the width left between the
    // margins, 462 - 52 = 410.
    setFixedWidth(int(cardWidth));
    setAccessibleName(QStringLiteral("Save your edits?"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 22, 26, 26);
    column->setSpacing(0);
    QFont title = interFont(24.2, 700);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.484);
    column->addWidget(lineHeightLabel(QStringLiteral("Save your edits?"), title, QColor(28, 28, 30), 30.8, this));
    column->addSpacing(9);
    column->addWidget(lineHeightLabel(message(filename), interFont(15.4, 400), QColor(72, 72, 74), 23.1, this));
    column->addSpacing(26);
    auto* row = new QHBoxLayout;
    row->setSpacing(9);
    m_discard = new CapsuleButton(QStringLiteral("Discard edits"), QColor(215, 0, 21), false, this);
    m_keep = new CapsuleButton(QStringLiteral("Keep editing"), QColor(28, 28, 30), false, this);
    m_save = new CapsuleButton(QStringLiteral("Save"), QColor(0, 113, 227), true, this);
    m_save->setDefault(true);
    row->addWidget(m_discard);
    row->addStretch(1);
    row->addWidget(m_keep);
    row->addWidget(m_save);
    column->addLayout(row);
    // Callbacks are tested at the click, so they may be set after construction or left empty.
    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (onDiscard) onDiscard();
    });
    connect(m_keep, &QPushButton::clicked, this, [this] {
        if (onKeep) onKeep();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (onSave) onSave();
    });
    adjustSize();
}

void UnsavedDialog::setSaving(bool saving)
{
    // The button stays pressable while saving; only its title changes.
    m_save->setText(saving ? QStringLiteral("Saving…") : QStringLiteral("Save"));
    // The width is fixed, so a new title needs a new measure. The cast holds because the
    // constructor puts only a CapsuleButton in m_save; the header cannot name that type, which is
    // local here.
    static_cast<CapsuleButton*>(m_save)->refit();
}

void UnsavedDialog::keyPressEvent(QKeyEvent* event)
{
    // The card is a plain QWidget without a QDialog's default-button handling, so both Enter keys
    // are turned into a save here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onSave) {
        onSave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UnsavedDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // The shadow: black at 14 %, radius 22, 17.6 down.
    for (int i = 0; i < 8; ++i) {
        QColor shade(0, 0, 0, 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(box.adjusted(2 + i, 6 + i * 1.5, -2 - i, 0), 30.8, 30.8);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 30.8, 30.8);
    painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 30.3, 30.3);
}

DialogLayer::DialogLayer(QWidget* parent)
    : QWidget(parent)
{
    QWidget::hide();
    // The parent must not be null: the layer takes its size from it.
    parent->installEventFilter(this);
}

void DialogLayer::show(QWidget* card)
{
    delete m_card;
    m_card = card;
    if (!card) {
        hide();
        return;
    }
    // Reparenting makes the layer the owner and hides the card, hence the show that follows.
    card->setParent(this);
    card->show();
    setGeometry(parentWidget()->rect());
    // Called directly because an unchanged size brings no resize event for the new card.
    place();
    QWidget::show();
    raise();
    card->setFocus();
}

void DialogLayer::hide()
{
    delete m_card;
    m_card = nullptr;
    QWidget::hide();
}

void DialogLayer::place()
{
    if (!m_card) return;
    // In a layer of 1000 by 700, a card of 462 by 220 lands at 269, 240.
    const QSize size = m_card->sizeHint().expandedTo(m_card->minimumSize());
    m_card->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void DialogLayer::resizeEvent(QResizeEvent*)
{
    place();
}

void DialogLayer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(41, 41, 41, 71));
}

void DialogLayer::mousePressEvent(QMouseEvent*)
{
    if (onDim) onDim();
}

} // namespace corbelia
