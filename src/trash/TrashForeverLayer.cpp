/*
 * Shows the shared question as a card over the window and turns clicks and keys into its answer.
 * Each askingChanged signal fills in and opens the card, or fades it out; the buttons and keys
 * call dismiss() or confirm() on the shared object, and the card closes when the signal comes
 * back. m_shown is the layer's own copy of the question on display, so a confirm names exactly
 * what the user read. While a question is open an application-wide event filter watches for
 * Escape, Return and Enter, wherever the focus is in this window.
 */
#include "trash/TrashForeverLayer.h"

#include "canvas/model/CanvasModel.h"
#include "interface/Accessibility.h"
#include "interface/Buttons.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"
#include "panes/Panes.h"
#include "platform/PlatformWords.h"
#include "trash/TrashLabel.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace corbelia {

namespace {

// Starts empty, since the texts are set anew for each question; word wrap lets the card grow in
// height instead of width.
QLabel* wrapped(double size, int weight, uint32_t color, QWidget* parent)
{
    QLabel* label = trashLabel(QString(), size, weight, colorFromHex(color), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TrashForeverLayer::TrashForeverLayer(Library& library, QWidget* parent)
    : DialogScrimLayer(QStringLiteral("TrashForeverCard"), parent, true)
    , m_library(library)
{
    setObjectName(QStringLiteral("TrashForeverLayer"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(26, 22, 26, 26);
    column->setSpacing(0);
    m_title = wrapped(24.2, 700, 0x1C1C1E, m_card);
    m_title->setObjectName(QStringLiteral("TrashForeverTitle"));
    QFont titleFont = m_title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.484);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    column->addSpacing(9);
    m_message = wrapped(15.4, 400, 0x48484A, m_card);
    m_message->setObjectName(QStringLiteral("TrashForeverMessage"));
    column->addWidget(m_message);
    column->addSpacing(26);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    buttons->addStretch(1);
    auto* cancel = new GlassSecondaryButton(
        QStringLiteral("Cancel"), colorFromHex(0x1C1C1E), true, [] { TrashForever::shared().dismiss(); }, m_card);
    cancel->setObjectName(QStringLiteral("TrashForeverCancel"));
    buttons->addWidget(cancel);
    m_delete = new AccentButton(
        QStringLiteral("Delete forever"), colorFromHex(0xD70015), true,
        [this] {
            // Confirming closes the question, which resets m_shown while confirm() still holds a
            // reference to its argument. The local copy keeps that argument alive.
            if (const std::optional<TrashForeverAsk> shown = m_shown) TrashForever::shared().confirm(*shown);
        },
        m_card);
    m_delete->setObjectName(QStringLiteral("TrashForeverDelete"));
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    // A reader meets the question as a dialog named by the question it asks.
    Accessibility::setTraits(m_card, {QAccessible::Dialog, true});
    m_card->setAccessibleDescription(QString());
    // Not asking, the question is nothing a reader can reach, as it fades and after.
    Accessibility::leaveTreeWhileHidden(this);
    hide();
    connect(&TrashForever::shared(), &TrashForever::askingChanged, this, &TrashForeverLayer::askingChanged);
}

TrashForeverLayer::~TrashForeverLayer()
{
    // m_keys is true exactly while the filter is installed.
    if (m_keys) qApp->removeEventFilter(this);
}

QString TrashForeverLayer::title() const
{
    return m_title->text();
}

QString TrashForeverLayer::message() const
{
    return m_message->text();
}

bool TrashForeverLayer::dialogOpen() const
{
    return TrashForever::shared().asking().has_value();
}

// Runs for opening, replacing and closing alike. It must leave m_shown, the filter and the card in
// step with the shared question.
void TrashForeverLayer::askingChanged()
{
    const std::optional<TrashForeverAsk>& asking = TrashForever::shared().asking();
    if (asking) {
        // An empty m_shown means the card was closed. A question that replaces an open one changes
        // the words in place, without popping in again.
        const bool first = !m_shown;
        m_shown = asking;
        // An "all" question carries no nodes of its own, so the current contents are fetched from
        // the asker for the wording.
        const QList<Node> nodes = asking->all ? TrashForever::shared().everything() : asking->nodes;
        m_title->setText(platformWords(TrashForever::title(*asking)));
        Accessibility::rename(m_card, m_title->text());
        m_message->setText(TrashForever::message(nodes, asking->all, m_library));
        m_delete->setTitle(TrashForever::confirmTitle(*asking));
        // Placed after the texts are set, because the card's height follows from them.
        place();
        if (first) {
            show();
            WindowServices::raiseLayer(this);
            popIn();
            fadeTo(true);
        }
        // Installed once per opening. Qt runs the latest installed filter first, so installing
        // again for a replaced question would move this one ahead of filters added since.
        if (!m_keys) {
            m_keys = true;
            qApp->installEventFilter(this);
        }
        return;
    }
    // Cleared so that the next question counts as a first one and pops in. The labels keep their
    // texts, and the card fades out with its words still on it.
    m_shown.reset();
    if (m_keys) {
        m_keys = false;
        qApp->removeEventFilter(this);
    }
    popOut();
    fadeTo(false);
}

// The width is fixed first so that the wrapped labels settle their height for it. In a 1000 by 700
// layer a card 240 high lands at x 269, y 230.
void TrashForeverLayer::place()
{
    m_card->setFixedWidth(462);
    m_card->adjustSize();
    const int height = m_card->sizeHint().height();
    m_card->setGeometry((width() - 462) / 2, (this->height() - height) / 2, 462, height);
}

void TrashForeverLayer::backdropClicked()
{
    TrashForever::shared().dismiss();
}

// Returns true when the key was used up, and false to let it travel on to whatever has the focus.
bool TrashForeverLayer::handleKey(QKeyEvent* event)
{
    // The keypad flag is left out of the mask, so the keypad's Enter still counts as pressed
    // without modifiers. Escape is accepted with any modifiers.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool escape = event->key() == Qt::Key_Escape;
    const bool confirm =
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    if (!escape && !confirm) return false;
    // The model is held weakly and may be gone. The key belongs to the question only while the
    // trash is in view with no page or link open over it.
    CanvasModel* model = TrashForever::shared().model();
    if (!model || !model->showTrash() || model->openPage() || model->openLink()) return false;
    // Each of these tests gives way to something that may be using the keyboard: a viewer, a layer
    // in front, a menu, another pane.
    if (Viewer::shared().node()) return false;
    if (keysHeldElsewhere && keysHeldElsewhere()) return false;
    if (MenuCenter::shared().current()) return false;
    if (Panes::shared().focusID() != Panes::mainID || !Panes::shared().mainShown()) return false;
    // An editable text field keeps its Return and Escape; a read-only one, such as a preview, does
    // not hold them back.
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QTextEdit*>(focus); edit && !edit->isReadOnly()) return false;
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus); edit && !edit->isReadOnly()) return false;
    if (escape)
        TrashForever::shared().dismiss();
    else if (const std::optional<TrashForeverAsk> shown = m_shown)
        TrashForever::shared().confirm(*shown);
    return true;
}

bool TrashForeverLayer::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter sees one key press several times: first for the native window, then
    // for the focus widget, then for each parent it is passed up to. Accepting only the focus
    // widget, or this window when nothing has focus, handles a press once. Presses in other
    // top-level windows are left alone.
    if (m_keys && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if ((focus && widget == focus) || (!focus && widget == window()))
            if (widget->window() == window()) return handleKey(static_cast<QKeyEvent*>(event));
    }
    return DialogScrimLayer::eventFilter(watched, event);
}

} // namespace corbelia
