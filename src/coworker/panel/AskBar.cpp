/*
 * Runs the question bar of the panel: a text field with removable chips for what the question
 * refers to, and buttons beside it. The shared Coworker holds the draft and the context, and the
 * widgets here mirror it. Typing writes the draft back to it, and its change signals lead to
 * refresh(), which corrects the field if it differs, makes the chips anew, lays everything out and
 * emits grew(). Keys pass through the coworker, then a running mention, then Return to send,
 * before the editor gets them. Heights are measured apart from placing, so heightAt() and
 * layoutParts() must follow the same arithmetic.
 */
#include "coworker/panel/AskBar.h"

#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/panel/CaretFollower.h"
#include "coworker/panel/CoworkerPanel.h"
#include "coworker/panel/PanelLayouts.h"
#include "coworker/panel/PanelStyles.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/MenuKeepOff.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "library/NodeText.h"
#include "palette/PaletteIcons.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace corbelia {

namespace {

// Height of a chip's rounded face. The widget is 2.2 taller, and the face starts that far below
// its top.
constexpr double chipHeight = 30.8;

} // namespace

// The cross is a real child button, while the glyph and the words are painted by the chip itself.
// What a click removes is up to the callback, so the chip knows nothing of the context it stands
// for.
TokenChip::TokenChip(const QString& title, const std::optional<QString>& detail, Qt::TextElideMode truncation,
                     std::function<void()> remove, Glyph glyph, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_detail(detail)
    , m_truncation(truncation)
    , m_glyph(std::move(glyph))
    , m_cross(new PanelButton(FillStyle::softFill(true, 0.12, 0.24, panelWhite(0.62), panelWhite(0.96)), this))
{
    m_cross->setSymbol(QStringLiteral("xmark"), 8.25, 700);
    m_cross->setSquare(17.6);
    m_cross->setAccessibleName(QStringLiteral("Leave out ") + title);
    m_cross->setTabStop(true);
    tooltip(m_cross, QStringLiteral("Leave out"), std::nullopt, TooltipSide::bottom);
    connect(m_cross, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

PanelButton* TokenChip::cross() const
{
    return m_cross;
}

// Turns selected text into a one-line title. Runs of whitespace, line breaks included, become one
// space before the length is checked. Up to 48 characters stay whole; 49 or more are cut to 46 and
// an ellipsis, so a cut title has 47 characters inside its quotes.
QString TokenChip::quoteTitle(const QString& selection)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    QString text = selection;
    text.replace(runs, QStringLiteral(" "));
    text = text.trimmed();
    if (characterCount(text) >= 49) text = firstCharacters(text, 46) + QStringLiteral("…");
    return QStringLiteral("“") + text + QStringLiteral("”");
}

// Adds up the same steps that paintEvent() walks through, so a change to one needs the other. A
// title 100 wide gives 8.8 + 17.6 + 6.6 + 100 + 6.6 + 17.6 + 6.6 = 163.8, rounded up to 164. A
// detail 30 wide adds 36.6 and makes it 201.
QSizeF TokenChip::sizeF() const
{
    const double title = std::min(220.0, QFontMetricsF(panelFont(14.85, 500)).horizontalAdvance(m_title));
    double width = 8.8 + 17.6 + 6.6 + std::ceil(title) + 6.6 + 17.6 + 6.6;
    if (m_detail) width += 6.6 + QFontMetricsF(panelFont(14.85, 400)).horizontalAdvance(*m_detail);
    return {std::ceil(width), chipHeight + 2.2};
}

QSize TokenChip::sizeHint() const
{
    const QSizeF size = sizeF();
    return {int(size.width()), int(std::ceil(size.height()))};
}

void TokenChip::resizeEvent(QResizeEvent*)
{
    // The cross hangs from the right edge, in the 17.6 and 6.6 that sizeF() keeps free there. Its
    // top is 2.2 + (30.8 - 17.6) / 2 = 8.8, the middle of the face rather than of the widget.
    m_cross->setGeometry(QRectF(width() - 6.6 - 17.6, 2.2 + (chipHeight - 17.6) / 2, 17.6, 17.6).toAlignedRect());
}

void TokenChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0, 2.2, width(), chipHeight);
    QPainterPath shape;
    // A radius of 15.4 is half the face's height, which makes the ends half circles.
    shape.addRoundedRect(face, 15.4, 15.4);
    p.fillPath(shape, panelWhite(0.1));
    double x = 8.8;
    // Without a glyph its space stays empty, so the title starts at the same place either way.
    if (m_glyph) m_glyph(p, QRectF(x, face.top() + (chipHeight - 17.6) / 2, 17.6, 17.6));
    x += 17.6 + 6.6;
    const QFont titleFont = panelFont(14.85, 500);
    const QFontMetricsF metrics(titleFont);
    // The same limit of 220 as in sizeF(). The box is drawn 1 wider than the measured text, so
    // that rounding does not clip the last letter.
    const double title = std::min(220.0, metrics.horizontalAdvance(m_title));
    p.setFont(titleFont);
    p.setPen(panelWhite(0.96));
    p.drawText(QRectF(x, face.top(), title + 1, chipHeight), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(m_title, m_truncation, 220));
    x += std::ceil(title) + 6.6;
    if (m_detail) {
        const QFont detailFont = panelFont(14.85, 400);
        p.setFont(detailFont);
        p.setPen(panelWhite(0.62));
        p.drawText(QRectF(x, face.top(), QFontMetricsF(detailFont).horizontalAdvance(*m_detail) + 1, chipHeight),
                   Qt::AlignVCenter | Qt::AlignLeft, *m_detail);
    }
}

AskField::AskField(QWidget* parent)
    : QTextEdit(parent)
{
    clearScrollArea(this);
    setAcceptRichText(false);
    setFont(panelFont(17.6, 400));
    setAccessibleName(QStringLiteral("Ask the coworker"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, panelWhite(0.96));
    palette.setColor(QPalette::PlaceholderText, panelWhite(0.62));
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, panelWhite(0.3));
    palette.setColor(QPalette::HighlightedText, panelWhite(0.96));
    setPalette(palette);
    // With no margin the text starts at the viewport's left edge, which is where paintEvent() puts
    // the prompt.
    document()->setDocumentMargin(0);
    // Qt puts the baseline of a line of fixed height at four fifths of it;
    // the ink of "Hg" belongs in the middle of the line instead.
    const QRectF ink = QFontMetricsF(font()).tightBoundingRect(QStringLiteral("Hg"));
    const double inkHeight = ink.height();
    const double baseline = (pitch - inkHeight) / 2 - ink.top();
    // How far the text must move down: the first line is centred in onePitch, then shifted by the
    // gap between the wanted baseline and Qt's. With a pitch of 24, a onePitch of 30 and ink 16
    // high that rises 13 above the baseline, the baseline is 4 + 13 = 17 and the margin 3 + 17 -
    // 19.2 = 0.8, rounded to 1. A negative result becomes 0.
    const double top = (onePitch - pitch) / 2 + baseline - 0.8 * pitch;
    setViewportMargins(0, int(std::lround(std::max(0.0, top))), 0, 0);
    setTabChangesFocus(true);
    pitchLines();
}

// Gives each block of the document the fixed line height. It merges the format, so other block
// properties stay, and it works through a cursor of its own, so the visible caret and selection
// are not touched.
void AskField::pitchLines()
{
    QTextBlockFormat format;
    format.setLineHeight(pitch, QTextBlockFormat::FixedHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
}

// Replacing the plain text drops the line height, so it has to be set again afterwards. The caret
// goes to the end, which is why refresh() calls this only when the text really differs.
void AskField::setDraft(const QString& text)
{
    setPlainText(text);
    pitchLines();
    moveCursor(QTextCursor::End);
}

void AskField::setPrompt(const QString& prompt)
{
    // refresh() sets the prompt each time it runs, so an unchanged one must not cause a repaint.
    if (prompt == m_prompt) return;
    m_prompt = prompt;
    viewport()->update();
}

void AskField::insertFromMimeData(const QMimeData* source)
{
    // Plain words only, typed in as if by hand, so that every new line
    // keeps the field's pitch.
    if (source && source->hasText()) textCursor().insertText(source->text());
}

// Measures the text in layouts of its own, so a width can be tried without resizing the field. The
// first line counts as onePitch and each further one as pitch: three lines take onePitch + 2 *
// pitch, and an empty field takes onePitch.
double AskField::heightAt(double width) const
{
    int lines = 0;
    const QString text = toPlainText();
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font());
        layout.beginLayout();
        int here = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Wrapping 4 narrower than the given width makes the count lean towards a line too
            // many rather than one too few. The lower bound of 1 keeps the line width positive in
            // a very narrow bar.
            line.setLineWidth(std::max(1.0, width - 4));
            ++here;
        }
        layout.endLayout();
        // An empty paragraph still takes up a line.
        lines += std::max(here, 1);
    }
    return onePitch + (std::max(lines, 1) - 1) * pitch;
}

// Offers a key to the mention being written and returns true if it was used up. The caller must
// then stop, or the same key would also move the caret, send the draft or change the focus.
bool AskField::mentionKey(const QKeyEvent& key)
{
    CoworkerMention& mention = CoworkerMention::shared();
    if (!mention.start()) return false;
    switch (key.key()) {
    case Qt::Key_Up:
        mention.move(-1);
        return true;
    case Qt::Key_Down:
        mention.move(1);
        return true;
    case Qt::Key_Escape:
        mention.dismiss();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        // With nothing offered, Return sends and Tab moves on as usual.
        if (mention.items().isEmpty()) return false;
        mention.pick();
        return true;
    default:
        return false;
    }
}

bool AskField::event(QEvent* event)
{
    // Tab changes the focus before it reaches the key handler; while a
    // mention offers rows it picks one instead.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && mentionKey(*key)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void AskField::keyPressEvent(QKeyEvent* event)
{
    Coworker& coworker = Coworker::shared();
    // The coworker's own keys come first, also for keys sent to the field
    // rather than through the window (the window's monitor then swallowed
    // nothing, so asking again is no second action).
    if (coworker.handleKeyDown(*event)) {
        event->accept();
        return;
    }
    // This comes before the check for Return, so that Return picks an offered row instead of
    // sending an unfinished question.
    if (mentionKey(*event)) {
        event->accept();
        return;
    }
    // Shift or Alt hands Return on to the editor. Other modifiers do not count, so Return with
    // Control sends too.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                             !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
    if (plainReturn) {
        coworker.send();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void AskField::contextMenuEvent(QContextMenuEvent* event)
{
    // The application's own edit menu, not the platform's.
    const bool selected = textCursor().hasSelection();
    const bool empty = toPlainText().isEmpty();
    // The menu's actions run later, when the field may be gone. The guarded pointer then reads as
    // null and they do nothing.
    QPointer<AskField> self(this);
    const auto item = [](const QString& icon, const QString& title, const QString& hint, bool disabled,
                         std::function<void()> action) {
        MenuItem entry;
        entry.id = freshMenuID();
        entry.icon = icon;
        entry.title = title;
        entry.hint = hint;
        entry.disabled = disabled;
        entry.action = std::move(action);
        return MenuEntry::makeItem(entry);
    };
    std::vector<MenuEntry> entries{
        item(QStringLiteral("scissors"), QStringLiteral("Cut"),
             QKeySequence(QKeySequence::Cut).toString(QKeySequence::NativeText), !selected,
             [self] {
                 if (self) self->cut();
             }),
        item(QStringLiteral("document.on.document"), QStringLiteral("Copy"),
             QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText), !selected,
             [self] {
                 if (self) self->copy();
             }),
        item(QStringLiteral("document.on.clipboard"), QStringLiteral("Paste"),
             QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText), false,
             [self] {
                 if (self) self->paste();
             }),
        MenuEntry::separator(freshMenuID()),
        item(QStringLiteral("selection.pin.in.out"), QStringLiteral("Select all"),
             QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText), empty,
             [self] {
                 if (self) self->selectAll();
             }),
    };
    setFocus();
    const QPointF at = mapTo(window(), event->pos());
    // The rectangle has no size, so the menu is anchored to the point of the click.
    MenuCenter::shared().open(QStringLiteral("cw-field"), QRectF(at, QSizeF(0, 0)), MenuPlacement::at, 220, entries);
}

void AskField::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!document()->isEmpty() || m_prompt.isEmpty()) return;
    // The prompt stands where the first typed line would.
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QTextBlock first = document()->begin();
    // Used while the first block has no laid-out line yet; four fifths of the pitch is where Qt
    // would put the baseline.
    double baseline = 0.8 * pitch;
    if (first.layout() && first.layout()->lineCount() > 0) {
        const QTextLine line = first.layout()->lineAt(0);
        baseline = line.y() + line.ascent();
    }
    const QFontMetricsF metrics(font());
    p.drawText(QPointF(0, baseline), metrics.elidedText(m_prompt, Qt::ElideRight, viewport()->width()));
}

// The field is created as a child of m_tokens, so m_tokens must be initialised before it. Members
// follow their order of declaration in the class, not the order of this list.
AskBar::AskBar(double maxThread, QWidget* parent)
    : QWidget(parent)
    , m_maxThread(maxThread)
    , m_scroll(new QScrollArea(this))
    , m_tokens(new QWidget)
    , m_field(new AskField(m_tokens))
    , m_continue(new PanelButton(FillStyle::hoverFill(false, true), this))
    , m_new(new PanelButton(FillStyle::hoverFill(true, true), this))
    , m_history(new PanelButton(FillStyle::hoverFill(true, true), this))
{
    setObjectName(QStringLiteral("AskBar"));
    // placeTokens() sizes the token widget itself. If the scroll area did so, the widget could not
    // grow taller than the area and there would be nothing to scroll.
    m_scroll->setWidgetResizable(false);
    // The field and its chips take the keyboard; their area is no Tab stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_tokens);
    clearScrollArea(m_scroll);
    m_tokens->setCursor(Qt::IBeamCursor);

    m_continue->setSymbol(QStringLiteral("arrow.up"), 12.1, 500);
    m_continue->setPadding(13.2, 13.2);
    m_continue->setHeightF(35.2);
    m_continue->setTabStop(true);
    m_new->setSymbol(QStringLiteral("square.and.pencil"), 14.3, 500);
    m_new->setSquare(35.2);
    m_new->setAccessibleName(QStringLiteral("New conversation"));
    m_new->setTabStop(true);
    tooltip(m_new, QStringLiteral("New conversation"), std::nullopt, TooltipSide::bottom);
    m_history->setSymbol(QStringLiteral("chevron.down"), 13.2, 600);
    m_history->setSquare(35.2);
    m_history->setTabStop(true);

    Coworker& coworker = Coworker::shared();
    connect(m_continue, &QAbstractButton::clicked, this, [] {
        // Looks the conversation up at the time of the click, since it may have changed or gone
        // since the button was labelled.
        if (const auto& resumable = Coworker::shared().resumable()) Coworker::shared().choose(*resumable);
    });
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        Coworker::shared().newConversation();
        focusField();
    });
    connect(m_history, &QAbstractButton::clicked, this, [this] {
        Coworker::shared().setShowHistory(!Coworker::shared().showHistory(), false);
        focusField();
    });
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        Coworker& c = Coworker::shared();
        const QString text = m_field->toPlainText();
        // Writing the draft leads back to refresh(), which then finds the field equal to the draft
        // and leaves it alone, so the caret stays where the user is typing.
        if (text != c.draft()) c.setDraft(text);
        // Typing closes the list of earlier conversations, but emptying the field does not.
        if (!text.isEmpty()) c.setShowHistory(false, false);
        layoutParts();
        Q_EMIT grew();
    });
    // The caret's line stays in sight, 6.6 clear of the area's edges.
    (new CaretFollower(m_scroll, 6.6))->watch(m_field);
    for (auto signal :
         {&Coworker::draftChanged, &Coworker::threadChanged, &Coworker::contextChanged, &Coworker::runningChanged,
          &Coworker::showHistoryChanged, &Coworker::resumableChanged, &Coworker::historyChanged,
          &Coworker::caretChanged})
        connect(&coworker, signal, this, &AskBar::refresh);
    // After the field shows the new draft: the mention reads its caret.
    connect(&coworker, &Coworker::draftChanged, this, &AskBar::followMention);
    // The Continue button hides while a mention is being written, so the bar has to follow the
    // mention as well.
    connect(&CoworkerMention::shared(), &CoworkerMention::startChanged, this, &AskBar::refresh);
    rebuildChips();
    refresh();
}

void AskBar::setMaxThread(double maxThread)
{
    // This lays out the bar at its present size and does not emit grew(); a caller that needs the
    // new height asks heightAt().
    m_maxThread = maxThread;
    layoutParts();
}

// Half the thread's height, held between 127.6 and 255.2. A thread of 400 allows 200, one of 200
// would give 100 and gets 127.6, and one of 600 would give 300 and gets 255.2.
double AskBar::areaLimit() const
{
    return std::min(std::max(0.5 * m_maxThread, 127.6), 255.2);
}

QString AskBar::prompt() const
{
    const Coworker& coworker = Coworker::shared();
    // A caret to write at goes before the state of the conversation, so this prompt shows even
    // when there are turns.
    if (coworker.caret()) return QStringLiteral("Write here…");
    if (coworker.thread().turns.isEmpty()) return QStringLiteral("Ask or tell…");
    return QStringLiteral("Follow up…");
}

void AskBar::followMention()
{
    const QString& draft = Coworker::shared().draft();
    // The caret is known while the field shows this very text; else the
    // mention takes the end.
    std::optional<int> caret;
    if (m_field->toPlainText() == draft) caret = m_field->textCursor().selectionEnd();
    CoworkerMention::shared().update(draft, caret);
}

// The same order that rebuildChips() gives the Tab chain; the two must change together. Hidden and
// disabled buttons are in the list too.
QList<QWidget*> AskBar::tabStops() const
{
    QList<QWidget*> stops;
    for (TokenChip* chip : m_chips) stops.append(chip->cross());
    for (QWidget* next : std::initializer_list<QWidget*>{m_field, m_continue, m_new, m_history}) stops.append(next);
    return stops;
}

void AskBar::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void AskBar::rebuildChips()
{
    // The chips are made anew on every change of the model: the keyboard
    // stays on the cross it was on, as long as its chip is still there.
    std::optional<QString> crossed;
    // The title is kept rather than the chip, because the chips are deleted just below. If several
    // new chips share that title, the last of them gets the focus.
    for (TokenChip* chip : std::as_const(m_chips))
        if (chip->cross()->hasFocus()) crossed = chip->title();
    qDeleteAll(m_chips);
    m_chips.clear();
    Coworker& coworker = Coworker::shared();
    const QStringList& context = coworker.context();
    // A cross is clicked in the token area, so the field takes the keys
    // after it as after any click there.
    // Never more than the ids there are (the group may outlast them).
    const int grouped = int(std::min<qsizetype>(coworker.grouped(), context.size()));
    if (grouped > 0)
        m_chips.append(new TokenChip(
            QString::number(grouped) + QStringLiteral(" items"), std::nullopt, Qt::ElideMiddle,
            [this] {
                Coworker::shared().leaveOutGroup();
                focusField();
            },
            [](QPainter& p, const QRectF& box) {
                Symbols::draw(p, box, QStringLiteral("square.on.square"), panelWhite(0.62), 13.2);
            },
            m_tokens));
    const std::optional<ScreenFocus>& screen = coworker.screen();
    for (qsizetype i = grouped; i < context.size(); ++i) {
        const std::optional<Node> node = Library::shared().node(context.at(i));
        // An id the library has no node for gets no chip, though it stays in the context.
        if (!node) continue;
        std::optional<QString> detail;
        // The page is known just for the item on screen, so other chips carry no detail.
        if (screen && screen->itemID == node->id && screen->page)
            detail = QStringLiteral("p. ") + QString::number(*screen->page);
        // The glyph is painted long after this loop step has ended, so it captures a copy of the
        // node.
        const Node item = *node;
        auto* chip = new TokenChip(
            item.title, detail, Qt::ElideMiddle,
            [this, id = item.id] {
                Coworker::shared().leaveOut(id);
                focusField();
            },
            [item](QPainter& p, const QRectF& box) { ItemIcon::paint(p, box, item, 16.5, panelWhite(0.8)); }, m_tokens);
        tooltip(chip, item.title, std::nullopt, TooltipSide::bottom);
        m_chips.append(chip);
    }
    if (screen && screen->selection) {
        auto* chip = new TokenChip(
            TokenChip::quoteTitle(*screen->selection), std::nullopt, Qt::ElideRight,
            [this] {
                Coworker::shared().leaveOutSelection();
                focusField();
            },
            [](QPainter& p, const QRectF& box) {
                Symbols::draw(p, box, QStringLiteral("text.quote"), panelWhite(0.62), 13.2);
            },
            m_tokens);
        tooltip(chip, QStringLiteral("The words you selected"), std::nullopt, TooltipSide::bottom);
        m_chips.append(chip);
    }
    // The crosses come before the field in the Tab order, and the buttons
    // after it, as they stand: new crosses join the end of the chain, and
    // the field and the buttons follow them there.
    QWidget* before = nullptr;
    for (TokenChip* chip : std::as_const(m_chips)) {
        PanelButton* cross = chip->cross();
        if (before) QWidget::setTabOrder(before, cross);
        before = cross;
        // A cross reached by keyboard may lie outside the visible part of the token area. The chip
        // pointer stays valid here, because the cross that sends the signal is deleted along with
        // its chip.
        connect(cross, &PanelButton::keyboardArrived, this, [this, chip] { m_scroll->ensureWidgetVisible(chip, 0, 7); });
        // Children added to a parent that is already visible stay hidden until they are shown.
        chip->show();
    }
    if (before)
        for (QWidget* next : std::initializer_list<QWidget*>{m_field, m_continue, m_new, m_history}) {
            QWidget::setTabOrder(before, next);
            before = next;
        }
    if (crossed) {
        TokenChip* same = nullptr;
        for (TokenChip* chip : std::as_const(m_chips))
            if (chip->title() == *crossed) same = chip;
        if (same) same->cross()->setFocus(Qt::TabFocusReason);
        else focusField();
    }
}

void AskBar::refresh()
{
    Coworker& coworker = Coworker::shared();
    if (m_field->toPlainText() != coworker.draft()) {
        // Without this, a draft set by the model would run the textChanged handler as if it had
        // been typed, and a draft with words in it would close the list of earlier conversations.
        const QSignalBlocker quiet(m_field);
        m_field->setDraft(coworker.draft());
    }
    m_field->setPrompt(prompt());
    rebuildChips();
    const bool turns = !coworker.thread().turns.isEmpty();
    const std::optional<CoworkerThread>& resumable = coworker.resumable();
    const bool selection = coworker.screen() && coworker.screen()->selection;
    // Continuing is offered on a blank start alone: no turns, context, selection, draft, open
    // history or mention, and no recent conversations shown by the panel.
    const bool showContinue = resumable && !turns && coworker.context().isEmpty() && !selection &&
                              coworker.draft().isEmpty() && !coworker.showHistory() &&
                              !CoworkerMention::shared().start() && !CoworkerPanel::showsRecent();
    m_continue->setVisible(showContinue);
    if (resumable) {
        m_continue->setLabel(resumable->title, panelFont(14.3, 400));
        m_continue->setMaxTitleWidth(260);
        m_continue->setAccessibleName(QStringLiteral("Continue ") + resumable->title);
        tooltip(m_continue, QStringLiteral("Continue “") + resumable->title + QStringLiteral("”"), QStringLiteral("↑"),
                TooltipSide::bottom);
    }
    m_new->setVisible(turns && !coworker.showHistory());
    for (PanelButton* button : {m_new, m_history}) {
        button->setEnabled(!coworker.running());
        button->setOpacityF(coworker.running() ? 0.35 : 1);
    }
    // Half a turn makes the down chevron point up while the history is open.
    m_history->setRotation(coworker.showHistory() ? M_PI : 0, !reduceMotion());
    const QString tip =
        coworker.showHistory() ? QStringLiteral("Back to this conversation") : QStringLiteral("Earlier conversations");
    m_history->setAccessibleName(tip);
    tooltip(m_history, tip, coworker.showHistory() ? QStringLiteral("Esc") : QStringLiteral("↓"), TooltipSide::bottom);
    // This must follow the changes above, since the layout goes by which buttons are hidden and
    // how large they are.
    layoutParts();
    Q_EMIT grew();
}

// Height of chips and field together at a width, before areaLimit() cuts it. The field's height is
// passed as a function, because the layout decides how wide the field gets. The layout's values
// must equal those in placeTokens(), or the token widget's size would not fit the frames placed in
// it.
double AskBar::tokenHeight(double width) const
{
    QList<QSizeF> sizes;
    for (TokenChip* chip : m_chips) sizes.append(chip->sizeF());
    const TokenFieldLayout layout{154, 6.6, 4.4, m_chips.isEmpty() ? 0 : 9.9};
    return layout
        .sizeThatFits(
            sizes, [this](double w) { return m_field->heightAt(w); }, width)
        .height();
}

void AskBar::placeTokens(double width)
{
    QList<QSizeF> sizes;
    for (TokenChip* chip : m_chips) sizes.append(chip->sizeF());
    const TokenFieldLayout layout{154, 6.6, 4.4, m_chips.isEmpty() ? 0 : 9.9};
    const QList<QRectF> frames = layout.place(
        sizes, [this](double w) { return m_field->heightAt(w); }, width);
    for (qsizetype i = 0; i < m_chips.size(); ++i) m_chips[i]->setGeometry(frames[i].toAlignedRect());
    // The layout returns one frame for each chip in order and the field's frame last.
    m_field->setGeometry(frames.last().toAlignedRect());
    m_tokens->resize(int(std::ceil(width)), int(std::ceil(tokenHeight(width))));
}

// Measures what layoutParts() would place at this width, without moving anything.
double AskBar::heightAt(double width) const
{
    QList<QSizeF> buttons;
    // isHidden() tells the button's own state, where isVisible() would also be false while the bar
    // itself is not shown, and the buttons would be left out of the measure.
    for (PanelButton* button : {m_continue, m_new, m_history})
        if (!button->isHidden()) buttons.append(button->sizeF());
    const double inner = width - 26.4 - 14.3;
    const auto frames = BarRow{11}.place(
        inner,
        [this](double w) {
            // With chips the token area reaches 9.9 further left than the text, so it is measured
            // that much wider than the room the row gives it.
            const double lead = m_chips.isEmpty() ? 0 : 9.9;
            return std::min(tokenHeight(w + lead), areaLimit());
        },
        buttons, [&](int i, double w) { return QSizeF(w, buttons[i].height()); });
    double h = 0;
    for (const QRectF& frame : frames) h = std::max(h, frame.height());
    // The 28.6 is 14.3 above and 14.3 below. A single button row of 35.2 gives the minimum of
    // 63.8, and a token area at its limit of 255.2 gives 283.8, rounded up to 284.
    return std::max(63.8, std::ceil(h + 28.6));
}

void AskBar::layoutParts()
{
    QList<PanelButton*> shown;
    QList<QSizeF> buttons;
    for (PanelButton* button : {m_continue, m_new, m_history})
        if (!button->isHidden()) {
            shown.append(button);
            buttons.append(button->sizeF());
        }
    const double inner = width() - 26.4 - 14.3;
    const double lead = m_chips.isEmpty() ? 0 : 9.9;
    const auto frames = BarRow{11}.place(
        inner, [this, lead](double w) { return std::min(tokenHeight(w + lead), areaLimit()); }, buttons,
        [&](int i, double w) { return QSizeF(w, buttons[i].height()); });
    // The chips start 9.9 left of where the text starts.
    const QRectF area = frames.first().translated(26.4 - lead, 14.3).adjusted(0, 0, lead, 0);
    m_scroll->setGeometry(area.toAlignedRect());
    // The area was widened by the same lead that was added when measuring, so the chips wrap here
    // as they did there.
    placeTokens(area.width());
    const bool clipped = m_tokens->height() > m_scroll->height() + 0.5;
    if (clipped) {
        // The edges fade while more lies beyond them.
        const int value = m_scroll->verticalScrollBar()->value();
        const bool above = value > 0;
        // With tokens 300 high in an area of 200, a scroll value of 40 leaves 60 below and both
        // edges fade. At 100 nothing is left below and the bottom edge stays solid.
        const bool below = m_tokens->height() - value - m_scroll->height() > 0.5;
        QLinearGradient mask(0, 0, 0, m_scroll->height());
        // The fade is 13.2 high, given as a share of the area: 0.066 of 200. The cap of 0.5 keeps
        // the two bands from crossing in a low area, and the 1 avoids dividing by zero.
        const double band = std::min(0.5, 13.2 / std::max(1, m_scroll->height()));
        mask.setColorAt(0, QColor(0, 0, 0, above ? 0 : 255));
        mask.setColorAt(band, Qt::black);
        mask.setColorAt(1 - band, Qt::black);
        mask.setColorAt(1, QColor(0, 0, 0, below ? 0 : 255));
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_scroll->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_scroll);
            m_scroll->setGraphicsEffect(effect);
            // Scrolling changes which edges fade, so it lays out again. The connection outlives
            // the effect, which may be removed and made anew many times; the unique flag keeps it
            // from piling up.
            connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &AskBar::layoutParts,
                    Qt::UniqueConnection);
        }
        effect->setOpacityMask(mask);
    } else if (m_scroll->graphicsEffect()) {
        // Qt deletes the old effect here, which is why the code above looks it up each time
        // instead of keeping a pointer.
        m_scroll->setGraphicsEffect(nullptr);
    }
    // Frame 0 belongs to the token area, so button i takes frame i + 1. The frames start at the
    // row's own origin and are moved by the bar's left and top padding.
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(frames[i + 1].translated(26.4, 14.3).toAlignedRect());
}

void AskBar::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

// A press that no child takes, such as one on the padding, still puts the caret in the field.
void AskBar::mousePressEvent(QMouseEvent*)
{
    focusField();
}

} // namespace corbelia
