/*
 * Shows one dialog card at a time over a dimmed ground, and builds the card that asks about
 * unsaved edits. The layer wraps a card in a Holder, which leaves room for the shadow; a Presence
 * pops the holder in and out while a separate animation drives the dim. m_card is cleared as soon
 * as the layer is told to hide, but m_holder stays until the pop out has ended, so the two
 * pointers together tell a shown card from a leaving one. The layer widget hides when the pop and
 * the fade have both ended, whichever is last.
 */
#include "viewers/screen/UnsavedDialog.h"

#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "interface/WindowServices.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corbelia {

namespace {

// Room around the card for its shadow inside the holder that pops it.
constexpr int shadowRoom = 48;

// Shared by the constructor and setMessage(), so a replaced message keeps the same line height.
constexpr double messageLineHeight = 23.1;

void setLineHeightText(QLabel* label, const QString& text, double lineHeight)
{
    // The label reads rich text, so a name such as "a<b>.txt" has to be escaped or part of it
    // would be taken for a tag. The text goes in last: a "%1" inside a file name is then not
    // filled in by a later arg().
    label->setText(QStringLiteral("<div style='line-height:%1px'>%2</div>").arg(lineHeight).arg(text.toHtmlEscaped()));
    label->setAccessibleName(text);
}

// A text with a fixed line height: what the line height leaves over the
// face's ink goes half above and half below the text.
QLabel* lineHeightLabel(const QString& text, const QFont& font, QColor colour, double lineHeight, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    setLineHeightText(label, text, lineHeight);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

} // namespace

QString UnsavedDialog::message(const QString& filename)
{
    // Joined with + and not arg(), so a percent sign in the name stays as it is. The name is plain
    // here; setLineHeightText() does the escaping.
    return QStringLiteral("Your edits to “") + filename +
           QStringLiteral("” aren’t saved to the file yet. They stay on this device until you save or discard them.");
}

UnsavedDialog::UnsavedDialog(const QString& filename, QWidget* parent)
    : DialogCard(QStringLiteral("UnsavedDialog"), parent)
{
    setFixedWidth(int(cardWidth));
    setAccessibleName(QStringLiteral("Save your edits?"));
    // A reader meets the question as a dialog named by its title.
    Accessibility::setTraits(this, {QAccessible::Dialog, true});
    setAccessibleDescription(QString());
    setFocusPolicy(Qt::StrongFocus);
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
        shadow->setBlurRadius(44);
        shadow->setOffset(0, 17.6);
    }
    auto* column = new QVBoxLayout(this);
    // The fixed width less both side margins leaves the message 462 - 2 * 26 = 410 to wrap in;
    // adjustSize() at the end finds the height from that.
    column->setContentsMargins(26, 22, 26, 26);
    column->setSpacing(0);
    QFont title = interFont(24.2, 700);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.484);
    QLabel* heading = lineHeightLabel(QStringLiteral("Save your edits?"), title, QColor(28, 28, 30), 30.8, this);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(heading);
    column->addSpacing(9);
    m_message = lineHeightLabel(message(filename), interFont(15.4, 400), QColor(72, 72, 74), messageLineHeight, this);
    column->addWidget(m_message);
    column->addSpacing(26);
    auto* row = new QHBoxLayout;
    row->setSpacing(9);
    // The buttons look their callback up at each click, so the owner may set it after the card is
    // built. While it is unset, a click does nothing.
    m_discard = new GlassSecondaryButton(QStringLiteral("Discard edits"), QColor(215, 0, 21), true, [this] {
        if (onDiscard) onDiscard();
    }, this);
    m_keep = new GlassSecondaryButton(QStringLiteral("Keep editing"), QColor(28, 28, 30), true, [this] {
        if (onKeep) onKeep();
    }, this);
    m_save = new AccentButton(QStringLiteral("Save"), QColor(0, 113, 227), true, [this] {
        if (onSave) onSave();
    }, this);
    row->addWidget(m_discard, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_keep, 0, Qt::AlignVCenter);
    row->addWidget(m_save, 0, Qt::AlignVCenter);
    column->addLayout(row);
    adjustSize();
}

void UnsavedDialog::setMessage(const QString& text)
{
    setLineHeightText(m_message, text, messageLineHeight);
    adjustSize();
}

void UnsavedDialog::setSaving(bool saving)
{
    // The button stays pressable while saving; only its title changes.
    m_saving = saving;
    m_save->setTitle(saving ? QStringLiteral("Saving…") : QStringLiteral("Save"));
}

// Return and the keypad's Enter both save, also while a save runs. Without onSave they go to the
// base card like other keys.
void UnsavedDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onSave) {
        onSave();
        return;
    }
    DialogCard::keyPressEvent(event);
}

// What pops in and out: the card with room for its shadow. A click in that
// room is a click on the dimmed ground.
class DialogLayer::Holder : public QWidget {
public:
    // The holder becomes the card's parent, so deleting the holder deletes the card too.
    // setParent() hides a widget, which is why the card is shown again here.
    Holder(QWidget* card, DialogLayer* layer)
        : QWidget(layer)
        , m_layer(layer)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        card->setParent(this);
        card->move(shadowRoom, shadowRoom);
        card->show();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The holder outlives m_card while it pops out, so a click during that time must not count
        // as one on the ground.
        if (m_layer && m_layer->shown() && m_layer->onDim) m_layer->onDim();
        // Accepted, or the press would go on to the layer, whose own handler would call onDim a
        // second time.
        event->accept();
    }

private:
    QPointer<DialogLayer> m_layer;
};

DialogLayer::DialogLayer(QWidget* parent)
    : QWidget(parent)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("DialogLayer"));
    // Qualified because a plain hide() is this class's own, which dismisses a card.
    QWidget::hide();
    parent->installEventFilter(this);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_dim = value.toDouble();
        update();
    });
    // This also runs after a fade in; the card is there then, so nothing is hidden.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_card && !m_holder) QWidget::hide();
    });
}

// Starts from the dim as it stands, so turning round halfway makes no jump: hidden at 0.6, it goes
// from 0.6 to 0. The duration is kept to at least 1 ms should the slow-motion factor round it to
// 0.
void DialogLayer::fade(bool in)
{
    m_fade->stop();
    const double seconds = (in ? 0.19 : 0.11) * slowMotion();
    m_fade->setStartValue(m_dim);
    m_fade->setEndValue(in ? 1.0 : 0.0);
    m_fade->setEasingCurve(in ? curveB() : curveA());
    m_fade->setDuration(std::max(int(std::lround(seconds * 1000)), 1));
    m_fade->start();
}

// Takes ownership of the card. It must not be the card already shown, since that one is deleted
// before the new one is wrapped.
void DialogLayer::show(QWidget* card)
{
    if (!card) {
        hide();
        return;
    }
    // A card still on its way out goes at once.
    delete m_holder;
    // Usually null by now, as the holder took its card with it and the QPointer cleared itself.
    delete m_card;
    m_card = card;
    m_holder = new Holder(card, this);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setGeometry(parentWidget()->rect());
    // Called outright, after the geometry it centres by: a hidden widget gets its resize event
    // only once it is shown.
    place();
    QWidget::show();
    // Into its own place among the window's layers, under the coworker and
    // the menus.
    WindowServices::raiseLayer(this);
    (new Presence(m_holder, popTransition(), QPointF(0.5, 0.5)))->arrive();
    card->setFocus(Qt::OtherFocusReason);
    fade(true);
    Q_EMIT shownChanged();
}

void DialogLayer::hide()
{
    if (!m_card) {
        if (!m_holder && m_fade->state() != QAbstractAnimation::Running) QWidget::hide();
        return;
    }
    // Cleared first, so shown() is false at once; the card itself lives on in the holder until the
    // pop out ends.
    m_card = nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (Holder* holder = m_holder) {
        holder->setEnabled(false);
        auto* presence = holder->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly);
        QPointer<DialogLayer> self(this);
        const auto gone = [self, holder] {
            holder->deleteLater();
            if (!self) return;
            // Cleared by hand, because deleteLater() frees the holder only in a later pass of the
            // event loop and the end of the fade tests this pointer.
            self->m_holder = nullptr;
            if (!self->m_card && self->m_fade->state() != QAbstractAnimation::Running) self->QWidget::hide();
        };
        if (presence) presence->leave(gone);
        else gone();
    }
    fade(false);
    Q_EMIT shownChanged();
}

// Centres the holder, and so the card. In a layer 900 wide a card of 462 gets a holder of 558 at x
// 171, and the card stands at 171 + 48 = 219, which is (900 - 462) / 2. A leaving holder is not
// moved, as m_card is null then.
void DialogLayer::place()
{
    if (!m_card || !m_holder) return;
    const QSize size = m_card->sizeHint().expandedTo(m_card->minimumSize());
    m_card->resize(size);
    const QSize outer = size + QSize(2 * shadowRoom, 2 * shadowRoom);
    m_holder->setGeometry((width() - outer.width()) / 2, (height() - outer.height()) / 2, outer.width(),
                          outer.height());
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
    if (m_dim <= 0) return;
    QPainter painter(this);
    paintDialogScrim(painter, rect(), m_dim);
}

void DialogLayer::mousePressEvent(QMouseEvent*)
{
    if (m_card && onDim) onDim();
}

} // namespace corbelia
