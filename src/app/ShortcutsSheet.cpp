/*
 * Draws the keyboard-shortcuts sheet and records new combinations for the commands that can
 * change. The column functions describe the rows as data, and the constructor turns that data into
 * widgets once. Which command is being recorded is held in ShortcutKeys, not here: a click sets it
 * there, its signal brings an event monitor in or takes it out, and refresh() then redraws the
 * status line, the restore button and the key buttons from that state. While the monitor is in
 * place, key presses go to handleRecordingKey(), which ends the recording, explains a refusal or
 * waits for another key. The sheet does not close itself; it asks Sheets to, and the layer around
 * it does the fading.
 */
#include "app/ShortcutsSheet.h"

#include "app/ChangeableKeys.h"
#include "interface/EventMonitor.h"
#include "app/KeyEvents.h"
#include "app/Keycap.h"
#include "app/Sheets.h"
#include "interface/Accessibility.h"
#include "interface/Announcer.h"
#include "interface/Fonts.h"
#include "interface/DisplayTicker.h"
#include "interface/KeyCodes.h"
#include "interface/SmallViews.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"

#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace corbelia {

namespace {

// The close circle (28, 28, 30) and the style sheet of Restore defaults (#1C1C1E) repeat this
// colour as literals, so a change here has to be made there too.
const QColor kInk = colorFromHex(0x1C1C1E);
const QColor kSecondary = colorFromHex(0x6E6E73);
const QColor kProblem = colorFromHex(0xD70015);
// Written out again as #0071E3 in the style sheet of Restore defaults; the two focus rings match
// only while both agree.
const QColor kFocusRing = colorFromHex(0x0071E3);

// Gives the key's name as the platform writes it, so Escape may read "Esc"; the tooltip, the rows
// and the status line use the same word for the same key.
QString keyWord(Qt::Key key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

// Sets the colour through the palette's WindowText role, which QLabel draws plain text with, and
// so needs no style sheet.
QLabel* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(s, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The line under the columns: it rolls to each new text, in the colour the
// text came with.
class StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent)
        : QWidget(parent)
        , m_pump(new AnimationPump(this, [this] { return m_face.running(); }))
    {
        // The blank is a single space, the same text statusText() gives when there is nothing to
        // say, so the first refresh() finds nothing to change and no roll starts as the sheet
        // opens.
        m_face.setText(QStringLiteral(" "));
        m_face.settle();
        setFixedHeight(22);
    }
    // Hides QWidget::show() for this class: a call with a text and a colour changes the line, not
    // its visibility. refresh() casts m_status to StatusLine to reach it.
    void show(const QString& text, const QColor& color)
    {
        // refresh() runs several times for one change, once from the signal and once from the
        // caller; without this test each run would set the text and start the pump again.
        if (text == m_face.text() && color == m_color) return;
        m_color = color;
        m_face.setText(text);
        setAccessibleName(text);
        m_pump->poke();
    }
    QString text() const { return m_face.text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_face.paint(p, QRectF(rect()), interFont(14.3, 400), m_color);
    }

private:
    // Declared before m_pump, whose callback reads it, so that it already exists when the pump is
    // made.
    SwapTextFace m_face;
    QColor m_color = kSecondary;
    AnimationPump* m_pump;
};

// One row: what it does, a note, and its keys; a hairline above all but the
// first row of a group.
class Row : public QWidget {
public:
    Row(bool first, QWidget* parent)
        : QWidget(parent)
        , m_first(first)
    {
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_first) return;
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 1), QColor(0, 0, 0, 18));
    }

private:
    bool m_first;
};

// A button of the sheet that Return presses as well as Space: the sheet is
// no dialog with a default button for Return to go to.
class SheetButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keypad Enter arrives with KeypadModifier set, so that one modifier is let through.
        // Return with Ctrl, Shift or another modifier falls to QPushButton's own handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & ~Qt::KeypadModifier)) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// The round close button in the corner.
class CloseCircle : public SheetButton {
public:
    explicit CloseCircle(QWidget* parent)
        : SheetButton(parent)
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Close"));
        // The sheet's last Tab stop; Space and Return press it.
        setFocusPolicy(Qt::TabFocus);
        tooltip(this, QStringLiteral("Close"), keyWord(Qt::Key_Escape), TooltipSide::bottom);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring's pen is 2 wide and centred on the outline, so half of it falls outside; the
        // circle is drawn 1 inside the widget to keep the ring from being cut off.
        p.setPen(hasFocus() ? QPen(kFocusRing, 2) : QPen(Qt::NoPen));
        p.setBrush(underMouse() ? QColor(28, 28, 30, 220) : QColor(28, 28, 30, 190));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        // Half the width of the cross: 13.6 × 1.1 / 2 × 0.55 is about 4.1, so each stroke spans
        // about 8.2 both ways around the centre of the 44-wide circle.
        const double a = 13.6 * 1.1 / 2 * 0.55;
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    }
};

} // namespace

// An item's keys hold either a command or a fixed list of keys, and that choice decides in
// makeColumn() whether the row gets a button that records or plain caps. Here Search, Back, New
// page and New folder can be changed; the other two cannot.
std::vector<ShortcutsSheet::Group> ShortcutsSheet::leftColumn()
{
    using C = ShortcutKeys::Command;
    const QString cmd = ShortcutKeys::modifierName(Qt::ControlModifier);
    return {{QStringLiteral("Anywhere"),
             {{QStringLiteral("Ask the coworker"), {std::vector<Key>{{Key::Kind::key, cmd}, {Key::Kind::key, cmd}}}, {}},
              {QStringLiteral("Search"), {C::search}, {}},
              {QStringLiteral("Back"), {C::back}, {}},
              {QStringLiteral("New page"), {C::newPage}, {}},
              {QStringLiteral("New folder"), {C::newFolder}, {}},
              {QStringLiteral("Close"), {std::vector<Key>{{Key::Kind::key, keyWord(Qt::Key_Escape)}}}, {}}}}};
}

// Fixed and changeable rows mix freely. Clean up, Open beside and Rename carry commands; with the
// four of the left column they make the seven buttons in m_buttons.
std::vector<ShortcutsSheet::Group> ShortcutsSheet::rightColumn()
{
    using C = ShortcutKeys::Command;
    const QString cmd = ShortcutKeys::modifierName(Qt::ControlModifier);
    return {{QStringLiteral("On the canvas"),
             {{QStringLiteral("Clean up"), {C::cleanUp}, QStringLiteral("at 100%")},
              {QStringLiteral("Zoom"),
               {std::vector<Key>{{Key::Kind::key, cmd}, {Key::Kind::key, QStringLiteral("+")}}},
               QStringLiteral("or −")},
              {QStringLiteral("Pan"),
               {std::vector<Key>{{Key::Kind::key, keyWord(Qt::Key_Space)}, {Key::Kind::pointer, QStringLiteral("Drag")}}},
               {}},
              {QStringLiteral("Open beside"), {C::openBeside}, {}},
              {QStringLiteral("Rename"), {C::rename}, {}}}},
            {QStringLiteral("In a page"),
             {{QStringLiteral("Blocks"), {std::vector<Key>{{Key::Kind::key, QStringLiteral("/")}}}, {}},
              {QStringLiteral("Mention"), {std::vector<Key>{{Key::Kind::key, QStringLiteral("@")}}}, {}},
              {QStringLiteral("Find"),
               {std::vector<Key>{{Key::Kind::key, cmd}, {Key::Kind::key, QStringLiteral("F")}}},
               {}}}}};
}

// The scroll view's content fades out over its top and bottom edges. Rather
// than masking the live content (a graphics effect kept the sheet off the
// screen), the band is covered with what lies behind the content there, the
// window under the sheet and the sheet's own tint, clear at the band's inner
// edge and whole at the sheet's edge: the same picture a mask would give.
class ShortcutsSheet::EdgeFades : public QWidget {
public:
    explicit EdgeFades(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QPixmap backdrop;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The two bands may not overlap, or the middle would be covered twice. A view 800 high
        // gets bands of 44; one 60 high gets two of 30, which just meet.
        const int band = std::min(fadeHeight, height() / 2);
        if (band <= 0) return;
        paintBand(p, QRect(0, 0, width(), band), true);
        paintBand(p, QRect(0, height() - band, width(), band), false);
    }

private:
    // Builds the band in an image of its own, since the fade has to act on the backdrop and tint
    // together before they are laid over the live content. Painting straight into the widget would
    // let DestinationIn erase what is already there.
    void paintBand(QPainter& p, const QRect& area, bool top)
    {
        const qreal ratio = devicePixelRatioF();
        QImage band(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        band.fill(Qt::transparent);
        QPainter b(&band);
        // With no backdrop the band holds the tint alone, and the content under it is veiled
        // rather than hidden.
        if (!backdrop.isNull()) {
            const qreal scale = backdrop.devicePixelRatio();
            // The source rectangle is in the pixmap's own pixels, the target in logical units. At
            // a ratio of 2, a band at y 756, 1000 wide and 44 high, is read from y 1512, 2000 by
            // 88.
            b.drawPixmap(QPointF(0, 0), backdrop,
                         QRectF(QPointF(area.topLeft()) * scale, QSizeF(area.size()) * scale));
        }
        b.fillRect(QRect(QPoint(0, 0), area.size()), sheetTint());
        // DestinationIn keeps what is painted so far and multiplies it by the gradient's alpha;
        // the gradient's colour plays no part. Black therefore means whole and transparent means
        // clear.
        b.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, area.height());
        // Position 0 is the upper end of either band. The top band is whole at 0 and the bottom
        // one at 1, which puts the whole end at the sheet's edge both times.
        fade.setColorAt(top ? 0 : 1, Qt::black);
        fade.setColorAt(top ? 1 : 0, Qt::transparent);
        b.fillRect(QRect(QPoint(0, 0), area.size()), fade);
        // The image has to be released by its painter before it is drawn.
        b.end();
        p.drawImage(area.topLeft(), band);
    }
};

// Shared by paintEvent() and the edge bands: the bands blend in only if both lay the same white,
// about 84% opaque (214 of 255), over the same picture.
QColor ShortcutsSheet::sheetTint()
{
    return QColor(255, 255, 255, 214);
}

// The picture has to match the sheet's size and start at its top left, because the bands cut their
// strips from it by the sheet's own coordinates. After a resize it must be set again, which the
// layer does.
void ShortcutsSheet::setBackdrop(const QPixmap& backdrop)
{
    m_fades->backdrop = backdrop;
    m_fades->update();
}

ShortcutsSheet::ShortcutsSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ShortcutsSheet"));
    // A dialog named by its title; the keyboard is on its controls, never
    // on the sheet or its scroll area.
    setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    Accessibility::setTraits(this, {QAccessible::Dialog, true});
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    // The column sits centred both ways in a frame at least the view's
    // size: a short column in a tall window stays in the middle.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* middle = new QVBoxLayout(holder);
    // The 79 above and below is more than the fade bands' 44, so at either end of the scroll the
    // first and last lines stand clear of the fades. The close button, which ends at 66, fits in
    // it as well.
    middle->setContentsMargins(0, 79, 0, 79);
    middle->setSpacing(0);
    auto* centring = new QHBoxLayout;
    m_column = new QWidget(holder);
    centring->addStretch();
    centring->addWidget(m_column);
    centring->addStretch();
    middle->addStretch();
    middle->addLayout(centring);
    middle->addStretch();
    auto* stack = new QVBoxLayout(m_column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    QLabel* title = text(QStringLiteral("Keyboard shortcuts"), interFont(33, 700), kInk, m_column);
    QFont titleFont = title->font();
    // Tightens the title by 2% of its size: 33 × 0.02 = 0.66.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.66);
    title->setFont(titleFont);
    Accessibility::setTraits(title, {QAccessible::Heading});
    stack->addWidget(title);
    stack->addSpacing(7);
    stack->addWidget(text(QStringLiteral("Click a shortcut’s keys to change it."), interFont(16.5, 400), kSecondary,
                          m_column));
    stack->addSpacing(31);
    auto* columns = new QHBoxLayout;
    // Both columns have stretch 1 and share what the gap leaves: at the full width of 836 each
    // gets about 391.
    columns->setSpacing(53);
    columns->setAlignment(Qt::AlignTop);
    columns->addWidget(makeColumn(leftColumn()), 1, Qt::AlignTop);
    columns->addWidget(makeColumn(rightColumn()), 1, Qt::AlignTop);
    stack->addLayout(columns);
    stack->addSpacing(22);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(18);
    m_status = new StatusLine(m_column);
    footer->addWidget(m_status, 1);
    m_restore = new SheetButton(QStringLiteral("Restore defaults"), m_column);
    m_restore->setFont(interFont(14.3, 500));
    m_restore->setCursor(Qt::PointingHandCursor);
    m_restore->setFocusPolicy(Qt::TabFocus);
    m_restore->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,0.06); color: #1C1C1E; border: none;"
                                            " border-radius: 11px; padding: 8px 16px; }"
                                            "QPushButton:hover { background: rgba(0,0,0,0.10); }"
                                            "QPushButton:focus { border: 2px solid #0071E3; }"));
    footer->addWidget(m_restore);
    stack->addLayout(footer);
    // The holder was made without a parent; from here the scroll area owns it and deletes it.
    m_scroll->setWidget(holder);

    // Siblings stack in the order they are made: the fades come after the scroll area to lie over
    // its content, and the close button after the fades so that they do not veil it.
    m_fades = new EdgeFades(this);
    m_close = new CloseCircle(this);
    // Closing goes through the hub, which the layer listens to; hiding the sheet here would skip
    // the fade and leave the hub saying it is still up.
    connect(static_cast<QPushButton*>(m_close), &QPushButton::clicked, this, [] { Sheets::shared().close(); });
    connect(m_restore, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    connect(&ShortcutKeys::shared(), &ShortcutKeys::recordingChanged, this, [this] { recordingChanged(); });
    connect(&ShortcutKeys::shared(), &ShortcutKeys::changedChanged, this, [this] { refresh(); });
    // Sets the starting state, including whether Restore defaults shows at all, since no signal
    // has come yet.
    refresh();
}

ShortcutsSheet::~ShortcutsSheet()
{
    // The monitor's callback holds a pointer to this sheet, so it must be gone before the sheet
    // is.
    removeRecorder();
}

// Called once for each column, left first, and adds to m_buttons as it goes; that order is what
// focusFirst() relies on. The row widgets are owned through their parents, and m_buttons only
// points at them.
QWidget* ShortcutsSheet::makeColumn(const std::vector<Group>& groups)
{
    auto* column = new QWidget(m_column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool firstGroup = true;
    for (const Group& group : groups) {
        if (!firstGroup) layout->addSpacing(26);
        firstGroup = false;
        QLabel* heading = text(group.title, interFont(14.3, 500), kSecondary, column);
        Accessibility::setTraits(heading, {QAccessible::Heading});
        layout->addWidget(heading);
        layout->addSpacing(4);
        bool first = true;
        for (const Shortcut& item : group.items) {
            auto* row = new Row(first, column);
            layout->addWidget(row);
            first = false;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(13);
            line->addWidget(text(item.does, interFont(15.95, 400), kInk, row));
            if (item.note) {
                // Takes 6 back from the row's spacing of 13, so that the note sits closer to the
                // words it belongs to.
                line->addSpacing(-6);
                line->addWidget(text(*item.note, interFont(13.75, 400), kSecondary, row));
            }
            line->addStretch();
            if (const auto* command = std::get_if<ShortcutKeys::Command>(&item.keys.value)) {
                auto* button = new ChangeableKeys(*command, row);
                // Copied for the click handler: the pointer leads into the groups passed in, which
                // are temporaries gone soon after the column is built.
                const ShortcutKeys::Command c = *command;
                connect(button, &QAbstractButton::clicked, this, [this, c] { startRecording(c); });
                m_buttons.push_back(button);
                line->addWidget(button);
            } else {
                auto* keys = new QWidget(row);
                auto* caps = new QHBoxLayout(keys);
                caps->setContentsMargins(0, 0, 3, 0);
                caps->setSpacing(4);
                QStringList spoken;
                for (const Key& key : std::get<std::vector<Key>>(item.keys.value)) {
                    spoken.append(key.text);
                    // A pointer action such as Drag is no key, so it is set as a plain word beside
                    // the caps, though it is still part of the spoken name.
                    if (key.kind == Key::Kind::key)
                        caps->addWidget(new Keycap(key.text, keys));
                    else
                        caps->addWidget(text(key.text, interFont(13.75, 400), kSecondary, keys));
                }
                // Keys nobody can change read as words, as the changeable
                // keys name theirs, with no caps of their own to wander into.
                keys->setAccessibleName(spoken.join(u'+'));
                Accessibility::setTraits(keys, {QAccessible::StaticText, false, true});
                line->addWidget(keys);
            }
        }
    }
    return column;
}

// Leaves 35.2 at each side until the column reaches its limit. A sheet 800 wide gives 729.6; from
// 906.4 upwards the answer stays 836.
double ShortcutsSheet::columnWidth(double sheetWidth)
{
    return std::min(sheetWidth - 70.4, 836.0);
}

// The width the column really has, a whole number set in resizeEvent(), where the other overload
// works out the wanted one.
double ShortcutsSheet::columnWidth() const
{
    return m_column->width();
}

// The scroll area, fades and close button are in no layout, so they are placed by hand here. The
// column's width is rounded down to whole pixels: 729.6 becomes 729. In a sheet 1000 wide the
// close button lands at x 934.
void ShortcutsSheet::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
    m_fades->setGeometry(m_scroll->geometry());
    m_column->setFixedWidth(static_cast<int>(std::floor(columnWidth(width()))));
    m_close->move(width() - 22 - m_close->width(), 22);
    m_close->raise();
}

// The first button is Search's, not the first row's: Ask the coworker has fixed keys and so makes
// no button.
void ShortcutsSheet::focusFirst()
{
    // The Tab stops in the order drawn: the first column's keys, the
    // second's, Restore defaults when shown, Close.
    if (!m_buttons.empty()) m_buttons.front()->setFocus(Qt::OtherFocusReason);
}

void ShortcutsSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), sheetTint());
}

// A press that no child accepts comes here, so clicking beside the controls gives up a recording
// and leaves the shortcut as it was.
void ShortcutsSheet::mousePressEvent(QMouseEvent*)
{
    stopRecording();
}

// A recording that began before this sheet existed sent it no signal, so it is picked up here;
// installRecorder() does nothing if the monitor is already in place.
void ShortcutsSheet::showEvent(QShowEvent*)
{
    if (ShortcutKeys::shared().recording()) installRecorder();
}

// Without this a hidden sheet would go on swallowing the window's keys.
void ShortcutsSheet::hideEvent(QHideEvent*)
{
    stopRecording();
}

QString ShortcutsSheet::statusText() const
{
    // A refusal comes before the prompt, because recording goes on after one and the prompt would
    // otherwise cover the reason.
    if (m_problem) return *m_problem;
    if (ShortcutKeys::shared().recording())
        return QStringLiteral("Press the new keys. ") + keyWord(Qt::Key_Escape) +
               QStringLiteral(" leaves it as it is, ") + keyWord(Qt::Key_Backspace) +
               QStringLiteral(" puts back the original.");
    return QStringLiteral(" ");
}

void ShortcutsSheet::refresh()
{
    static_cast<StatusLine*>(m_status)->show(statusText(), m_problem ? kProblem : kSecondary);
    m_restore->setVisible(!ShortcutKeys::shared().changed().empty());
    for (ChangeableKeys* b : m_buttons) b->refresh();
}

void ShortcutsSheet::startRecording(ShortcutKeys::Command command)
{
    // Cleared before the recording is set, so that the refresh() its signal sets off does not show
    // an old refusal again.
    m_problem.reset();
    ShortcutKeys::shared().setRecording(command);
    refresh();
}

void ShortcutsSheet::stopRecording()
{
    // Makes the call harmless from the places that do not know whether a recording is on, such as
    // hiding, a stray press or the layer closing.
    if (!ShortcutKeys::shared().recording()) return;
    m_problem.reset();
    ShortcutKeys::shared().setRecording(std::nullopt);
    refresh();
}

void ShortcutsSheet::restoreDefaults()
{
    // Ends the recording first, so that no key is still being waited for while the shortcuts
    // change underneath it.
    stopRecording();
    ShortcutKeys::shared().resetAll();
    refresh();
}

// Ties the monitor to the recording state, whoever changed it; the start and stop methods need not
// handle the monitor themselves.
void ShortcutsSheet::recordingChanged()
{
    if (ShortcutKeys::shared().recording())
        installRecorder();
    else
        removeRecorder();
    refresh();
}

void ShortcutsSheet::installRecorder()
{
    // Both showEvent() and recordingChanged() can lead here; a second monitor would overwrite the
    // pointer to the first, which could then no longer be removed.
    if (m_monitor) return;
    m_monitor = new EventMonitor({QEvent::ShortcutOverride, QEvent::KeyPress}, [this](QEvent* event) {
        // Offered every key before the menus' shortcuts are looked for, the
        // recorder keeps it from them (Ctrl+Q quits nothing while a key is
        // recorded); the key's press then comes to it.
        if (event->type() == QEvent::ShortcutOverride) {
            if (!ShortcutKeys::shared().recording()) return false;
            event->accept();
            return true;
        }
        // The monitor asks for two event types and the other has returned above, so this is a key
        // press and the cast holds.
        return handleRecordingKey(static_cast<QKeyEvent*>(event));
    });
}

void ShortcutsSheet::removeRecorder()
{
    if (!m_monitor) return;
    // A key that ends the recording can lead here from inside the monitor's own callback, by way
    // of stopRecording() and recordingChanged(), so remove() has to allow being called at that
    // point.
    m_monitor->remove();
    m_monitor = nullptr;
}

// Leaves the recording on, so the next combination can be tried at once. The message is also
// announced, as the status line alone may go unnoticed by someone using a screen reader.
void ShortcutsSheet::showProblem(const QString& message)
{
    m_problem = message;
    Announcer::announce(message);
    refresh();
}

// While a recording is on, every path returns true, so no key press reaches the rest of the
// window. Only three outcomes end it: bare Escape, bare Backspace or Delete, and an accepted
// combination.
bool ShortcutsSheet::handleRecordingKey(const QKeyEvent* event)
{
    ShortcutKeys& keys = ShortcutKeys::shared();
    // A copy, so the command is still known after stopRecording() has cleared the shared state.
    const std::optional<ShortcutKeys::Command> recording = keys.recording();
    if (!recording) return false;
    // Modifier keys pressed on their own are the start of a combination.
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    // Swallowed without ending anything: for Ctrl+K the press of Ctrl comes first and stops here,
    // and the press of K then carries both.
    case Qt::Key_CapsLock: return true;
    default: break;
    }
    const ShortcutKeys::Combo candidate = ShortcutKeys::comboFromEvent(event);
    // Escape and the delete keys have their special meaning only without modifiers. Shift+Escape
    // is not bare and goes on to be judged like any other combination.
    const bool bare = !candidate.command && !candidate.shift && !candidate.option && !candidate.control;
    const std::optional<quint16> code = KeyEvents::macKeyCode(event);
    if (bare && code == KeyCodes::escape) {
        stopRecording();
        return true;
    }
    if (bare && (code == KeyCodes::deleteKey || code == KeyCodes::forwardDelete)) {
        // An empty combination puts back the command's original keys, as the prompt promises.
        keys.set(*recording, std::nullopt);
        stopRecording();
        return true;
    }
    // A key with no key code here cannot be recorded; it is swallowed and the recording waits for
    // another.
    if (!code) return true;
    if (const auto message = keys.problem(candidate.keyCode, candidate.key, candidate.command, candidate.shift,
                                          candidate.option, candidate.control, *recording)) {
        showProblem(*message);
        return true;
    }
    // Reached only when problem() had no objection. The new keys are stored before the recording
    // ends, so the refresh that follows already shows them.
    keys.set(*recording, candidate);
    stopRecording();
    return true;
}

} // namespace corbelia
