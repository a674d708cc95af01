/*
 * Draws conversations as rows and lays them out in two lists: a scrolling history headed by a row
 * for a new conversation, and a list of at most four recent ones. Coworker holds the
 * conversations, the open one, the one being renamed and the history's highlighted index; the rows
 * hold copies made for painting. A row reports hovering and choosing through signals, the lists
 * pass these to Coworker, and its change signals bring the lists to rebuild their rows from
 * scratch. Since rows are replaced that often, the handlers capture thread ids or copies of
 * threads, and the keyboard's place is carried over by thread id.
 */
#include "coworker/panel/ConversationLists.h"

#include "coworker/Coworker.h"
#include "coworker/RequestRouting.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/panel/PanelStyles.h"
#include "interface/Accessibility.h"
#include "interface/MenuEntry.h"
#include "interface/MenuKeepOff.h"
#include "interface/Retire.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "palette/Palette.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace corbelia {

namespace {
// Used by both heightAt and arrange, which must agree or the list asks for a height its rows don't
// fill; three rows take 125.4. recentRowHeight ties RecentList's heightAt and resizeEvent together
// in the same way.
constexpr double rowHeight = 41.8;
constexpr double recentRowHeight = 39.6;
} // namespace

// A title of its own wins over one made from the first question; a thread with neither title nor
// turns gets the fixed word.
QString listedTitle(const CoworkerThread& thread)
{
    if (!thread.title.isEmpty()) return thread.title;
    if (!thread.turns.isEmpty()) return conversationTitle(thread.turns.first().question);
    return QStringLiteral("Conversation");
}

ConversationRow::ConversationRow(int index, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_title(title)
{
    // Without tracking, Qt sends move events only while a button is held, and hovered would miss
    // plain pointer motion.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
}

// A current row keeps its date but paints the checkmark in its place.
void ConversationRow::setTrailing(const QString& date, bool current, bool resumable)
{
    m_date = date;
    m_current = current;
    m_resumable = resumable;
    update();
}

void ConversationRow::setLit(bool on)
{
    // highlight calls this on each row for every change, so rows that stay as they are skip the
    // repaint.
    if (on == m_lit) return;
    m_lit = on;
    update();
}

// Kept apart from the row's own focus, because in the history the keyboard rests on the list
// widget and a row only shows where it points.
void ConversationRow::setRinged(bool on)
{
    if (on == m_ringed) return;
    m_ringed = on;
    update();
}

void ConversationRow::setRenaming(bool on, const QString& name)
{
    if (!on) {
        // Ended from the field's own Return or focus loss.
        retire(m_rename);
        m_rename = nullptr;
        update();
        return;
    }
    // A second start keeps the field that is open, with what was typed in it, and ignores the new
    // name.
    if (m_rename) return;
    m_rename = new QLineEdit(name, this);
    m_rename->setFrame(false);
    m_rename->setFont(panelFont(15.4, 400));
    m_rename->setPlaceholderText(QStringLiteral("Name"));
    m_rename->setAccessibleName(QStringLiteral("Conversation name"));
    QPalette palette = m_rename->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, panelWhite(0.96));
    palette.setColor(QPalette::PlaceholderText, panelWhite(0.62));
    m_rename->setPalette(palette);
    // Called by hand because making the field resizes nothing; the handler ignores its argument,
    // so null will do.
    resizeEvent(nullptr);
    m_rename->show();
    QPointer<QLineEdit> field = m_rename;
    // Put off to a later turn of the event loop, since rebuild calls this before it has shown and
    // placed the row.
    QTimer::singleShot(0, m_rename, [field] {
        if (field) field->setFocus();
    });
    update();
}

void ConversationRow::resizeEvent(QResizeEvent*)
{
    // The field starts where the title does and leaves 110 at the right for the trailing marks: in
    // a row 300 wide it gets 172.4 before rounding outwards.
    if (m_rename) m_rename->setGeometry(QRectF(17.6, 0, width() - 17.6 - 110, height()).toAlignedRect());
}

void ConversationRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    const double round = height() < 41 ? 22 : 23.1;
    if (m_lit) {
        QPainterPath shape;
        shape.addRoundedRect(all, round, round);
        p.fillPath(shape, panelWhite(0.08));
    }
    if (hasFocus() || m_ringed) {
        QPainterPath ring;
        ring.addRoundedRect(all.adjusted(1, 1, -1, -1), round - 1, round - 1);
        p.strokePath(ring, focusRingPen());
    }
    // x is the title's left edge, 17.6 in a plain row and 46.2 after the glyph of the
    // new-conversation row.
    double x = 17.6;
    if (m_newRow) {
        Symbols::draw(p, QRectF(x, 0, 17.6, height()), QStringLiteral("square.and.pencil"), panelWhite(0.62), 14.3);
        x += 17.6 + 11;
    }
    // The trailing mark first, so that the title knows its room.
    double right = width() - 17.6;
    if (m_current) {
        const QRectF mark(right - 14, 0, 14, height());
        Symbols::draw(p, mark, QStringLiteral("checkmark"), panelWhite(0.62), 12.1);
        right -= 14 + 8.8;
    } else if (!m_date.isEmpty()) {
        const QFont font = panelFont(13.75, 400);
        const double w = QFontMetricsF(font).horizontalAdvance(m_date);
        p.setFont(font);
        p.setPen(panelWhite(0.62));
        p.drawText(QRectF(right - w, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_date);
        right -= w + 11;
    }
    // The badge goes left of whatever mark was drawn, as right has already been moved past it. In
    // a row 300 wide the checkmark takes right from 282.4 to 259.6, and a badge would take it on
    // to 228.8.
    if (m_resumable) {
        const QRectF badge(right - 19.8, (height() - 19.8) / 2, 19.8, 19.8);
        QPainterPath box;
        box.addRoundedRect(badge, 5.5, 5.5);
        p.fillPath(box, panelWhite(0.1));
        p.setFont(panelFont(12.65, 600));
        p.setPen(panelWhite(0.62));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("↑"));
        right -= 19.8 + 11;
    }
    // The field stands where the title would be drawn, so painting ends here, with the trailing
    // marks already done.
    if (m_rename) return;
    const QFont font = panelFont(15.4, 400);
    p.setFont(font);
    p.setPen(panelWhite(0.96));
    // Adds back 2.2 of the gap that right already holds, so a title ends 8.8 before a date or
    // badge. The floor of 0 covers rows too narrow for their marks.
    const double room = std::max(0.0, right - 8.8 - x + 11);
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, room));
}

void ConversationRow::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT hovered(event->globalPosition());
}

// Entering sends the global position as well, so that the history can tell a pointer that moved
// from a row that slid under a resting one.
void ConversationRow::enterEvent(QEnterEvent* event)
{
    Q_EMIT hovered(event->globalPosition());
}

void ConversationRow::leaveEvent(QEvent*)
{
    Q_EMIT left();
}

void ConversationRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Choosing on release lets a press be dragged off the row and dropped; other buttons choose
    // nothing.
    if (event->button() == Qt::LeftButton && !m_rename && rect().contains(event->position().toPoint())) Q_EMIT chosen();
}

void ConversationRow::keyPressEvent(QKeyEvent* event)
{
    // A key the rename field leaves unhandled comes up to its parent row, so renaming is ruled out
    // before the key counts as a choice.
    if (!m_rename && (event->key() == Qt::Key_Space || pressesLikeAClick(*event))) {
        event->accept();
        Q_EMIT chosen();
        return;
    }
    QWidget::keyPressEvent(event);
}

HistoryList::HistoryList(double maxHeight, QWidget* parent)
    : QScrollArea(parent)
    , m_maxHeight(maxHeight)
    , m_content(new QWidget)
    , m_list(new QWidget(m_content))
{
    setObjectName(QStringLiteral("HistoryList"));
    setWidget(m_content);
    clearScrollArea(this);
    // Its list, links and rename field take the keyboard; the area itself
    // is no Tab stop.
    setFocusPolicy(Qt::NoFocus);
    // Called as the button that opens it; the engine's keys move through it
    // wherever in the panel the keyboard is, so Tab has one stop for it.
    m_list->setObjectName(QStringLiteral("HistoryRows"));
    m_list->setAccessibleName(QStringLiteral("Earlier conversations"));
    m_list->setFocusPolicy(Qt::TabFocus);
    // The list is a plain widget, so its focus changes are picked up in eventFilter.
    m_list->installEventFilter(this);
    Accessibility::setTraits(m_list, {QAccessible::List});
    m_older = quietLink(
        QStringLiteral("Older conversations"), QStringLiteral("clock"), std::nullopt,
        [] { Coworker::shared().loadMoreHistory(); }, m_content);
    m_memory = quietLink(
        QStringLiteral("Memory"), QStringLiteral("brain"), std::nullopt, [] { CoworkerMemory::shared().showView(); },
        m_content);
    tooltip(m_memory, QStringLiteral("What the coworker remembers"), std::nullopt, TooltipSide::bottom);
    Coworker& coworker = Coworker::shared();
    connect(&coworker, &Coworker::historyChanged, this, &HistoryList::rebuild);
    connect(&coworker, &Coworker::threadChanged, this, &HistoryList::rebuild);
    connect(&coworker, &Coworker::renamingThreadChanged, this, &HistoryList::rebuild);
    // A moved highlight only relights the rows. Rebuilding here would replace the row whose
    // hovered signal is still being handled.
    connect(&coworker, &Coworker::historyHighlightChanged, this, &HistoryList::highlight);
    // Comes last because it shows, hides and places the links made above.
    rebuild();
}

// Position in m_rows, row index and Coworker's highlight are one numbering: 0 is the
// new-conversation row and listed[i] is row i + 1. highlight indexes m_rows by it, so rows must be
// appended in this order.
void HistoryList::rebuild()
{
    Coworker& coworker = Coworker::shared();
    // A rename committed from a row's own field rebuilds the list.
    for (ConversationRow* row : std::as_const(m_rows)) retire(row);
    m_rows.clear();
    retire(m_empty);
    m_empty = nullptr;
    auto* fresh = new ConversationRow(0, QStringLiteral("New conversation"), m_list);
    fresh->setNewRow(true);
    connect(fresh, &ConversationRow::chosen, this, [] { Coworker::shared().newConversation(); });
    // Returns a function that reads the highlight when asked, so the answer stays right between
    // rebuilds.
    const auto isLit = [](int index) { return [index] { return Coworker::shared().historyHighlight() == index; }; };
    Accessibility::makePressable(
        fresh, QAccessible::ListItem,
        [] {
            Coworker::shared().newConversation();
            return true;
        },
        {nullptr, isLit(0)});
    m_rows.append(fresh);
    const QList<CoworkerThread> listed = coworker.listed();
    // An open conversation without turns marks no row as current.
    const bool openHasTurns = !coworker.thread().turns.isEmpty();
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const CoworkerThread thread = listed[i];
        auto* row = new ConversationRow(int(i + 1), listedTitle(thread), m_list);
        const bool current = openHasTurns && thread.id == coworker.thread().id;
        row->setTrailing(Palette::relativeDate(thread.lastAt, Date::now()), current, false);
        const bool renaming = coworker.renamingThread() == thread.id;
        // Selected is the open conversation; focused, the highlighted row.
        // A row being renamed is its field's.
        if (!renaming)
            Accessibility::makePressable(
                row, QAccessible::ListItem,
                [thread] {
                    Coworker::shared().choose(thread);
                    return true;
                },
                {[current] { return current; }, isLit(int(i + 1))});
        if (renaming) {
            row->setRenaming(true, listedTitle(thread));
            QLineEdit* field = row->renameField();
            const QString id = thread.id;
            // QLineEdit sends editingFinished on Return as well as returnPressed, and also on
            // losing focus. The check lets a commit through only while this thread is still the
            // one being renamed, so a late signal can't touch a rename begun on another.
            const auto commit = [id, field] {
                if (Coworker::shared().renamingThread() == id) Coworker::shared().commitRename(id, field->text());
            };
            connect(field, &QLineEdit::returnPressed, field, commit);
            connect(field, &QLineEdit::editingFinished, field, commit);
        }
        connect(row, &ConversationRow::chosen, this, [thread] { Coworker::shared().choose(thread); });
        QPointer<ConversationRow> self(row);
        optionalRightClick(row, QStringLiteral("cw-thread:") + thread.id, !renaming, [self, thread] {
            MenuItem rename;
            rename.id = freshMenuID();
            rename.icon = QStringLiteral("pencil");
            rename.title = QStringLiteral("Rename…");
            // Only names the thread to rename; the rebuild tied to renamingThreadChanged then
            // makes the row with its field.
            rename.action = [thread] { Coworker::shared().setRenamingThread(thread.id); };
            MenuItem remove;
            remove.id = freshMenuID();
            remove.icon = QStringLiteral("trash");
            remove.title = QStringLiteral("Delete");
            remove.hint = QStringLiteral("⌫");
            remove.danger = true;
            remove.action = [id = thread.id] { Coworker::shared().deleteConversation(id); };
            return std::vector<MenuEntry>{MenuEntry::makeItem(rename), MenuEntry::separator(freshMenuID()),
                                          MenuEntry::makeItem(remove)};
        });
        m_rows.append(row);
    }
    if (listed.isEmpty()) {
        // A child of the content and not of the list, so it counts neither as a row nor in the
        // highlight's numbering.
        auto* empty = new QLabel(QStringLiteral("No earlier conversations yet."), m_content);
        empty->setObjectName(QStringLiteral("emptyHistory"));
        empty->setFont(panelFont(14.3, 400));
        empty->setContentsMargins(17, 9, 17, 11);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::WindowText, panelWhite(0.62));
        empty->setPalette(palette);
        m_empty = empty;
    }
    for (ConversationRow* row : m_rows) {
        // Children added to a widget that is already visible stay hidden until shown.
        row->show();
        connect(row, &ConversationRow::hovered, this, [this, row](QPointF global) {
            // Only real pointer motion moves the highlight.
            Coworker& c = Coworker::shared();
            // The first report after the list is made only records the position. Later, if the
            // keys scroll the list under a resting pointer, the row arriving there reports the
            // same position and the highlight stays with the keys.
            if (m_pointer && *m_pointer != global && c.historyHighlight() != row->index()) {
                // highlight runs inside the call below through the signal, and the flag keeps it
                // from announcing a focus move for the pointer.
                m_byPointer = true;
                c.setHistoryHighlight(row->index());
                m_byPointer = false;
            }
            m_pointer = global;
        });
    }
    if (m_empty) m_empty->show();
    // Set before arrange, which places the link only if it isn't hidden.
    m_older->setVisible(coworker.moreHistory());
    highlight();
    arrange();
    // Sent last, so that a listener asking heightAt gets the new rows counted.
    Q_EMIT grew();
}

void HistoryList::highlight()
{
    const int lit = Coworker::shared().historyHighlight();
    for (ConversationRow* row : m_rows) row->setLit(row->index() == lit);
    // Rings follow the lit state, so they are set after it.
    ring();
    // A negative index means no highlight, and one past the end can't be used on m_rows; either
    // way nothing is scrolled or announced.
    if (lit < 0 || lit >= m_rows.size()) return;
    ensureWidgetVisible(m_rows[lit], 0, 0);
    // The keys move the list's focused item, as a platform list's current
    // row moves, though the keyboard stays where it is in the panel.
    if (!m_byPointer && isVisible() && QAccessible::isActive()) {
        QAccessibleEvent moved(m_rows[lit], QAccessible::Focus);
        QAccessible::updateAccessibility(&moved);
    }
}

// Gives the row index and not the place in listed: the third listed conversation is row 3. Without
// turns, or when the open conversation isn't listed, it falls back to row 0.
int HistoryList::openRow() const
{
    const Coworker& coworker = Coworker::shared();
    if (coworker.thread().turns.isEmpty()) return 0;
    const QList<CoworkerThread> listed = coworker.listed();
    for (qsizetype i = 0; i < listed.size(); ++i)
        if (listed[i].id == coworker.thread().id) return int(i + 1);
    return 0;
}

void HistoryList::ring()
{
    const bool held = m_list->hasFocus();
    for (ConversationRow* row : std::as_const(m_rows)) row->setRinged(held && row->lit());
}

bool HistoryList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Taking the keyboard, the list puts its highlight on a row, which
        // is heard once the list is.
        // Its row is the open conversation's, where there is one: the row
        // a reader was told is selected.
        if (event->type() == QEvent::FocusIn && Coworker::shared().historyHighlight() < 0) {
            QPointer<HistoryList> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->m_list->hasFocus() && Coworker::shared().historyHighlight() < 0)
                        Coworker::shared().setHistoryHighlight(self->openRow());
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusIn) {
            // A highlight that already exists changes nothing and sends no signal, so highlight is
            // run once more to announce its row after the list.
            QMetaObject::invokeMethod(this, &HistoryList::highlight, Qt::QueuedConnection);
        }
        // Qt moves the focus before it sends either event, so hasFocus in ring already gives the
        // new state.
        ring();
    }
    // QScrollArea filters its content's events too, to keep the scroll bars in step with its size,
    // so they must reach the base class.
    return QScrollArea::eventFilter(watched, event);
}

// The width plays no part, as rows don't wrap. Three rows make 125.4 + 41.8 = 167.2, rounded up to
// 168, and 161.4 is returned; with a maximum of 150 it is 143.4.
double HistoryList::heightAt(double) const
{
    double h = m_rows.size() * rowHeight;
    if (m_empty) h += 8.8 + 22 + 11;
    h += 2.2 + 30.8 + 8.8;
    // Its room in the panel's column, less the 6.6 it reaches above it.
    return std::min(m_maxHeight, std::ceil(h)) - 6.6;
}

// Adds up the same heights as heightAt, so a change to one belongs in the other. Rows are placed
// within the list and the label and links within the content; one y serves both because the list
// starts at the content's top.
void HistoryList::arrange()
{
    const double w = viewport()->width();
    double y = 0;
    m_list->setGeometry(QRectF(8.8, 0, w - 17.6, m_rows.size() * rowHeight).toAlignedRect());
    for (ConversationRow* row : m_rows) {
        row->setGeometry(QRectF(0, y, w - 17.6, rowHeight).toAlignedRect());
        y += rowHeight;
    }
    if (m_empty) {
        m_empty->setGeometry(QRectF(8.8, y, w - 17.6, 8.8 + 22 + 11).toAlignedRect());
        y += 8.8 + 22 + 11;
    }
    y += 2.2;
    // isHidden asks about the link's own state; isVisible would also be false while the panel
    // around it isn't shown yet.
    if (!m_older->isHidden()) m_older->setGeometry(QRectF(8.8, y, m_older->sizeF().width(), 30.8).toAlignedRect());
    m_memory->setGeometry(
        QRectF(w - 8.8 - m_memory->sizeF().width(), y, m_memory->sizeF().width(), 30.8).toAlignedRect());
    y += 30.8 + 8.8;
    // The content takes its full height, not the capped one of heightAt, and what exceeds the
    // viewport scrolls.
    m_content->resize(int(w), int(std::ceil(y)));
}

void HistoryList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrange();
}

QList<CoworkerThread> RecentList::chosen(const QList<CoworkerThread>& listed)
{
    QList<CoworkerThread> out;
    for (const CoworkerThread& thread : listed) {
        // A thread without turns fails this test as well, since any_of is false for an empty
        // range. Of six listed where only the second is all small talk, the first, third, fourth
        // and fifth are taken.
        const bool real = std::any_of(thread.turns.cbegin(), thread.turns.cend(), [](const CoworkerTurn& turn) {
            return !RequestRouting::isSmallTalk(turn.question);
        });
        if (real) out.append(thread);
        if (out.size() == 4) break;
    }
    return out;
}

QString RecentList::allLabel(int withTurns, int shown, bool more)
{
    // With more history still to load the count would be too low, so no number is given. Otherwise
    // 7 listed and 4 shown read "All 7 conversations", while 3 of 3 get the plain label.
    if (more) return QStringLiteral("All conversations");
    if (withTurns >= 2 && shown < withTurns)
        return QStringLiteral("All ") + QString::number(withTurns) + QStringLiteral(" conversations");
    return QStringLiteral("All conversations");
}

RecentList::RecentList(QWidget* parent)
    : QWidget(parent)
    , m_all(quietLink(
          QString(), QStringLiteral("clock"), QStringLiteral("↓"),
          [] { Coworker::shared().setShowHistory(true, false); }, this))
    , m_memory(quietLink(
          QStringLiteral("Memory"), QStringLiteral("brain"), std::nullopt, [] { CoworkerMemory::shared().showView(); },
          this))
{
    setObjectName(QStringLiteral("RecentList"));
    tooltip(m_memory, QStringLiteral("What the coworker remembers"), std::nullopt, TooltipSide::bottom);
    connect(&Coworker::shared(), &Coworker::historyChanged, this, &RecentList::rebuild);
    // The badge is part of a row, so a change of the resumable conversation needs new rows too.
    connect(&Coworker::shared(), &Coworker::resumableChanged, this, &RecentList::rebuild);
    rebuild();
}

void RecentList::rebuild()
{
    // The list is made anew as the conversations change (as the keyboard
    // moves, even): the row with the keyboard hands it to its successor
    // before it goes.
    const QList<ConversationRow*> old = m_rows;
    // Remembered by thread id, because the same conversation may stand at another index after the
    // rebuild.
    std::optional<QString> focused;
    for (ConversationRow* row : old)
        if (row->hasFocus()) focused = row->property("threadID").toString();
    m_rows.clear();
    const Coworker& coworker = Coworker::shared();
    const QList<CoworkerThread> listed = coworker.listed();
    const QList<CoworkerThread> recent = chosen(listed);
    for (const CoworkerThread& thread : recent) {
        auto* row = new ConversationRow(int(m_rows.size()), listedTitle(thread), this);
        row->setTrailing(Palette::relativeDate(thread.lastAt, Date::now()), false,
                         coworker.resumable() && coworker.resumable()->id == thread.id);
        row->setCursor(Qt::PointingHandCursor);
        row->setTabStop(true);
        connect(row, &ConversationRow::chosen, this, [thread] { Coworker::shared().choose(thread); });
        Accessibility::makePressable(row, QAccessible::Button, [thread] {
            Coworker::shared().choose(thread);
            return true;
        });
        const QString id = thread.id;
        // These rows light themselves from m_hovered and leave the highlight in Coworker, which
        // numbers the history's rows, alone.
        connect(row, &ConversationRow::hovered, this, [this, id] {
            m_hovered = id;
            for (ConversationRow* r : m_rows) r->setLit(r->property("threadID").toString() == id);
        });
        connect(row, &ConversationRow::left, this, [this, id] {
            // A row left after another was hovered must not put out the other's light.
            if (m_hovered != id) return;
            m_hovered.reset();
            for (ConversationRow* r : m_rows) r->setLit(false);
        });
        // The hover handlers and the next rebuild find a row's thread through this property, so a
        // row without it could be neither lit nor given the keyboard back.
        row->setProperty("threadID", id);
        row->show();
        m_rows.append(row);
    }
    // Set before the layout below, which takes the link's width from its label.
    m_all->setLabel(allLabel(int(listed.size()), int(recent.size()), coworker.moreHistory()), panelFont(13.75, 400));
    resizeEvent(nullptr);
    // Done while the old rows still stand, so the keyboard passes straight to the new row. If the
    // conversation is no longer among the recent ones, no row takes it.
    if (focused)
        for (ConversationRow* row : std::as_const(m_rows))
            if (row->property("threadID").toString() == *focused) row->setFocus(Qt::TabFocusReason);
    // A row fading out is no stop any more.
    for (ConversationRow* row : old) {
        row->setTabStop(false);
        retire(row);
    }
}

// Must match the layout in resizeEvent: four rows make 158.4 - 6.6 + 41.8 = 193.6, rounded up to
// 194.
double RecentList::heightAt(double) const
{
    return std::ceil(m_rows.size() * recentRowHeight - 6.6 + 2.2 + 30.8 + 8.8);
}

// rebuild calls this with null to place its new rows, so the argument must stay unused.
void RecentList::resizeEvent(QResizeEvent*)
{
    // The panel sets the list 6.6 into the bar's padding.
    double y = 0;
    for (ConversationRow* row : m_rows) {
        row->setGeometry(QRectF(8.8, y, width() - 17.6, recentRowHeight).toAlignedRect());
        y += recentRowHeight;
    }
    y += 2.2;
    // The links stand 6.6 further in than the rows on both sides, 15.4 from the edge.
    m_all->setGeometry(QRectF(8.8 + 6.6, y, m_all->sizeF().width(), 30.8).toAlignedRect());
    m_memory->setGeometry(
        QRectF(width() - 8.8 - 6.6 - m_memory->sizeF().width(), y, m_memory->sizeF().width(), 30.8).toAlignedRect());
}

} // namespace corbelia
