/*
 * Shows the shared link dialog as a card over the window and keeps no copy of whether it is open.
 * Typing, Save, Cancel and a click on the backdrop all go to the dialog object, and its signals
 * come back to update the field, the error line and the layer's visibility. openChanged() drives
 * both directions: it builds the card on the first opening, watches keys while open and fades the
 * layer in or out. The card must be built before its field is touched, which is why place() checks
 * for the field.
 */
#include "pages/tools/LinkDialogLayer.h"

#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/DialogCard.h"
#include "interface/EventMonitor.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "pages/document/LinkDialog.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace corbelia {

namespace {

QLabel* text(const QString& words, double size, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(words, parent);
    label->setFont(interFont(size, weight));
    QPalette palette = label->palette();
    // A label takes its text colour from the palette's WindowText role.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

LinkDialogLayer::LinkDialogLayer(QWidget* parent)
    : DialogScrimLayer(QStringLiteral("LinkDialogCard"), parent)
    , m_dialog(LinkDialog::shared())
{
    setObjectName(QStringLiteral("LinkDialogLayer"));
    m_card->setAccessibleName(QStringLiteral("Add link"));
    // A reader meets it as a dialog named by its title.
    Accessibility::setTraits(m_card, {QAccessible::Dialog, true});
    // The cast gives null if the card has no effect or one of another kind, and the offset is then
    // left alone.
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(m_card->graphicsEffect())) shadow->setOffset(0, 17.6);
    connect(&m_dialog, &LinkDialog::isOpenChanged, this, &LinkDialogLayer::openChanged);
    // Put away, the dialog is nothing a reader can reach.
    Accessibility::leaveTreeWhileHidden(this);
    setVisible(false);
    // The dialog is shared and may have been opened before this layer was connected. That signal
    // has been missed, so the layer catches up here.
    if (m_dialog.isOpen()) openChanged();
}

void LinkDialogLayer::buildCard()
{
    // The field doubles as the mark that the card is built. A second run would add a second layout
    // and connect every signal twice.
    if (m_field) return;
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(26, 22, 26, 26);
    column->setSpacing(0);

    QLabel* title = text(QStringLiteral("Add link"), 24.2, 700, colorFromHex(0x1C1C1E), m_card);
    title->setObjectName(QStringLiteral("LinkDialogTitle"));
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.484);
    title->setFont(titleFont);
    title->setFixedHeight(31);
    // Keeps the title clear of the close button, which lies over the card's corner and is not part
    // of the layout.
    title->setContentsMargins(0, 0, 44, 0);
    column->addWidget(title);

    column->addSpacing(13 + 9);
    QLabel* label = text(QStringLiteral("URL"), 14.3, 500, colorFromHex(0x48484A), m_card);
    column->addWidget(label);
    column->addSpacing(7);
    m_field = new QLineEdit(m_card);
    m_field->setObjectName(QStringLiteral("LinkDialogField"));
    m_field->setAccessibleName(QStringLiteral("URL"));
    m_field->setPlaceholderText(QStringLiteral("https://example.com"));
    m_field->setFont(interFont(14.3, 400));
    m_field->setFixedHeight(44);
    m_field->setTextMargins(15, 0, 15, 0);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: #2C2C2E; border: none; border-radius: 15px; "
                                          "color: rgba(255,255,255,0.96); }"));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.62f));
    m_field->setPalette(palette);
    // textEdited is sent for the user's typing but not for setText(), so a value copied from the
    // dialog into the field is not sent back to it.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& typed) { m_dialog.setValue(typed); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_dialog.save(); });
    column->addWidget(m_field);
    column->addSpacing(9);

    m_error = text(QString(), 14.3, 400, colorFromHex(0xD70015), m_card);
    m_error->setObjectName(QStringLiteral("LinkDialogError"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(0, 4, 0, 0);
    // The error may have been set before the card existed, when nothing was yet listening for
    // errorChanged, so its current text is taken over here. openChanged() then decides whether the
    // line shows.
    m_error->setText(m_dialog.error());
    m_error->hide();
    m_field->setAccessibleDescription(m_dialog.error());
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 18, 0, 0);
    buttons->setSpacing(9);
    buttons->addStretch(1);
    buttons->addWidget(new GlassSecondaryButton(QStringLiteral("Cancel"), colorFromHex(0x1C1C1E), true,
                                                [this] { m_dialog.dismiss(); }, m_card));
    buttons->addWidget(
        new AccentButton(QStringLiteral("Save"), colorFromHex(0x0071E3), true, [this] { m_dialog.save(); }, m_card));
    column->addLayout(buttons);

    auto* close = new GlassCircle(QStringLiteral("xmark"), QStringLiteral("Close link dialog"), 13, false,
                                  QStringLiteral("esc"), [this] { m_dialog.dismiss(); }, m_card);
    close->setObjectName(QStringLiteral("LinkDialogClose"));
    // Placed by hand from the right edge of the fixed card width: a button 30 wide lands at x =
    // 462 - 22 - 30 = 410.
    close->move(static_cast<int>(cardWidth - 22 - close->sizeHint().width()), 22);

    connect(&m_dialog, &LinkDialog::valueChanged, this, [this] {
        // While the user types, the field already holds the value. Setting the same text again
        // would move the cursor to the end, so typing in the middle of a URL would jump.
        if (m_field->text() != m_dialog.value()) m_field->setText(m_dialog.value());
    });
    connect(&m_dialog, &LinkDialog::errorChanged, this, [this] {
        m_error->setText(m_dialog.error());
        m_error->setVisible(!m_dialog.error().isEmpty());
        m_field->setAccessibleDescription(m_dialog.error());
        // The error line changes the card's height, so the card is measured and centred again once
        // the line has been shown or hidden.
        place();
    });
}

LinkDialogLayer::~LinkDialogLayer()
{
    // The layer can be destroyed while the dialog is still open, with its key monitor still
    // installed.
    if (m_monitor) m_monitor->remove();
}

bool LinkDialogLayer::dialogOpen() const
{
    return m_dialog.isOpen();
}

void LinkDialogLayer::openChanged()
{
    const bool open = m_dialog.isOpen();
    if (open) {
        TooltipCenter::shared().dismiss();
        buildCard();
        // Comes after buildCard(), which creates the field. It also brings in a value set before
        // the first opening, when valueChanged had no listener here.
        m_field->setText(m_dialog.value());
        m_error->setVisible(!m_dialog.error().isEmpty());
        // A repeated open signal keeps the monitor it has, so one key press is not handed to the
        // dialog twice.
        if (!m_monitor) {
            QPointer<LinkDialogLayer> self(this);
            m_monitor = new EventMonitor({QEvent::KeyPress}, [self](QEvent* event) {
                // Only key presses are asked for, which makes the cast valid. The guarded pointer
                // covers a callback that comes after the layer has gone.
                return self && self->m_dialog.takeKey(static_cast<QKeyEvent*>(event));
            });
        }
        show();
        WindowServices::raiseLayer(this);
        place();
        QTimer::singleShot(0, this, [this] {
            // Runs on the next turn of the event loop, by which time the dialog may have been
            // closed again; the focus then stays where it is.
            if (m_dialog.isOpen()) m_field->setFocus(Qt::OtherFocusReason);
        });
    } else if (m_monitor) {
        m_monitor->remove();
        m_monitor = nullptr;
    }
    // Called for closing as well as opening; the layer is not hidden directly here.
    fadeTo(open);
}

void LinkDialogLayer::place()
{
    // Before the first opening the card has no contents to measure.
    if (!m_field) return;
    // The width is fixed before the height is read, so that the wrapped error text is measured at
    // the width it will have.
    m_card->setFixedWidth(static_cast<int>(cardWidth));
    m_card->adjustSize();
    const int height = m_card->sizeHint().height();
    // Centres the card: in a window 1200 wide it starts at (1200 - 462) / 2 = 369.
    m_card->setGeometry(static_cast<int>((width() - cardWidth) / 2), (this->height() - height) / 2,
                        static_cast<int>(cardWidth), height);
}

void LinkDialogLayer::backdropClicked()
{
    // Only the dialog's state changes here; the layer follows when isOpenChanged reaches
    // openChanged().
    m_dialog.dismiss();
}

} // namespace corbelia
