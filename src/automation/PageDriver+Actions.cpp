/*
 * Carries out the page commands that act on a page text view: changing settings, placing the
 * selection, moving the pointer, pressing the gutter, focusing a table cell and dropping a file.
 * The functions take the split line with the command in words[0]; runPageCommand checks the word
 * count first, which is why the required words are indexed here without a test. Number arguments
 * go through wholeNumber or windowPoint, and text that is no number mostly ends the command
 * quietly. The work itself is handed to the view's own helpers (keeper, gutter, drops), so a
 * command runs the editor's code and not a copy of it.
 */
#include "automation/PageDriver.h"

#include "automation/TestDriver.h"
#include "pages/document/DropPayload.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageSettings.h"
#include "pages/document/PageTable.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tables/PageCellTextView.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageTextView.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

namespace corbelia::PageDriverCommands {

namespace {

// Gives the scroll anchor as index and offset, or "none", then the top of the visible part. A view
// that shows nothing has an empty rectangle and so also reads "top 0". The cast lets a const view
// reach keeper().
QString anchorText(const PageTextView& view)
{
    const std::optional<PageLayoutKeeper::ScrollAnchor> anchor =
        const_cast<PageTextView&>(view).keeper().scrollAnchor();
    const QString where =
        anchor ? QString::number(anchor->index) + u' ' + TestDriver::decimal(anchor->offset) : QStringLiteral("none");
    return where + QStringLiteral(" top ") + TestDriver::decimal(visibleRect(view).y());
}

// Empty for a fraction, stray letters or a number too large for an int; a negative number passes,
// so callers clamp or compare it themselves.
std::optional<int> wholeNumber(const QString& word)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Both words must be numbers: "12 x" gives no point at all, not a point with a zero.
std::optional<QPointF> windowPoint(const QString& x, const QString& y)
{
    bool okX = false, okY = false;
    const double px = x.toDouble(&okX), py = y.toDouble(&okY);
    return okX && okY ? std::optional(QPointF(px, py)) : std::nullopt;
}

// QWidget::window() returns the widget itself when it has no window above it, so that case is
// turned into null here and callers need a single test.
QWidget* windowOf(PageTextView& view)
{
    QWidget* window = view.window();
    return window && window != &view ? window : nullptr;
}

// Judged by the text after the last dot, in any case: "a.b.PNG" counts as a picture. The file is
// not opened.
bool isPictureFile(const QString& path)
{
    static const QStringList pictures = {"png", "jpg", "jpeg", "heic", "tif", "tiff", "gif", "webp"};
    return pictures.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

void setting(PageTextView& view, const QStringList& words)
{
    const QString& word = words[1];
    // Read before the settings change, so that the two logged anchors show whether the text moved.
    const QString before = anchorText(view);
    const std::optional<QString> cover = words.size() >= 3 ? std::optional(words[2]) : std::nullopt;
    // The words small, full and lock flip their setting; serif and mono go back to the standard
    // font when already chosen, so sending the same line twice undoes it. "cover none" clears the
    // cover and "cover x" stores "tone:x". An unknown word, or cover without a value, changes
    // nothing, yet both log lines are still written.
    OpenPages::shared().updateSettings(view.pageID.value_or(QString()), [&](PageSettings& settings) {
        using Font = PageSettings::Font;
        if (word == u"small")
            settings.smallText = !settings.smallText;
        else if (word == u"serif")
            settings.font = settings.font == Font::serif ? Font::standard : Font::serif;
        else if (word == u"mono")
            settings.font = settings.font == Font::mono ? Font::standard : Font::mono;
        else if (word == u"standard")
            settings.font = Font::standard;
        else if (word == u"full")
            settings.fullWidth = !settings.fullWidth;
        else if (word == u"lock")
            settings.locked = !settings.locked;
        else if (word == u"cover" && cover)
            settings.cover = *cover == u"none" ? std::nullopt : std::optional(QStringLiteral("tone:") + *cover);
    });
    log(QStringLiteral("PageDriver: setting ") + word + QStringLiteral(" anchor before ") + before);
    // The view may be destroyed during the 1.2 seconds; the guarded pointer is then null and no
    // "after" line appears.
    QPointer<PageTextView> held = &view;
    QTimer::singleShot(1200, QCoreApplication::instance(), [held, word] {
        if (!held) return;
        log(QStringLiteral("PageDriver: setting ") + word + QStringLiteral(" anchor after ") + anchorText(*held));
    });
}

void select(PageTextView& view, const QStringList& words)
{
    const std::optional<int> location = wholeNumber(words[1]);
    if (!location) return;
    if (windowOf(view)) view.setFocus(Qt::OtherFocusReason);
    // With one number the command places a bare caret; a length that is no number also counts as
    // 0.
    const int length = words.size() == 2 ? 0 : wholeNumber(words[2]).value_or(0);
    // Held within the text, whatever was asked.
    const int end = view.document()->characterCount() - 1;
    // The character count includes the closing paragraph mark, so the last valid position is one
    // less. For "hello" the count is 6 and end is 5: a request for 3 with length 10 selects from 3
    // to 5.
    const int from = std::clamp(*location, 0, end);
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    cursor.setPosition(std::clamp(from + std::max(0, length), 0, end), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.ensureCursorVisible();
}

void pointer(PageTextView& view, const QStringList& words)
{
    const std::optional<QPointF> at = windowPoint(words[1], words[2]);
    if (!at) return;
    QWidget* window = windowOf(view);
    if (!window) return;
    // Handed to the view, not posted: nothing else sees the move.
    QWidget* surface = view.viewport();
    const QPointF local = surface->mapFrom(window, *at);
    QMouseEvent move(QEvent::MouseMove, local, local, window->mapToGlobal(*at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack and
    // the view has handled the move before the line is logged.
    QCoreApplication::sendEvent(surface, &move);
    log(QStringLiteral("PageDriver: pointer at ") + TestDriver::decimal(at->x()) + u' ' + TestDriver::decimal(at->y()));
}

// The word "grip" presses with true, and any other second argument with false. The focus is set
// first, and only for a view that sits in a window.
void gutter(PageTextView& view, const QStringList& words)
{
    const std::optional<int> index = wholeNumber(words[1]);
    if (!index) return;
    if (windowOf(view)) view.setFocus(Qt::OtherFocusReason);
    view.blockGutter().press(*index, words[2] == u"grip");
    // Scripts read what the press opened on the next line.
    if (TestDriver* driver = TestDriver::shared()) driver->wait(0.3);
}

void cell(PageTextView& view, const QStringList& words)
{
    std::shared_ptr<PageBlockAttachment> table;
    // Stops at the first table block, live or not; later tables cannot be reached by this command.
    // The table is scrolled into view before its live grid is asked for below.
    for (QTextBlock block = view.document()->begin(); block.isValid() && !table; block = block.next()) {
        std::shared_ptr<PageBlockAttachment> attachment = view.blockAttachment(block.position());
        if (!attachment || attachment->kind() != PageBlockAttachment::Kind::table) continue;
        table = attachment;
        if (!view.keeper().scrollToShow(block.position(), 1, 26.400000000000002)) view.ensureCursorVisible();
    }
    if (QWidget* window = windowOf(view)) window->ensurePolished();
    // Pending layout requests are delivered now, so that the cells are read after the layout has
    // settled and not before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::optional<int> row = wholeNumber(words[1]), column = wholeNumber(words[2]);
    TableGrid* grid = table && table->live() ? table->live()->view() : nullptr;
    auto* live = grid ? qobject_cast<LiveTableView*>(grid->widget()) : nullptr;
    if (!row || !column || !live) return log(QStringLiteral("PageDriver: no cell"));
    const std::vector<LiveTableView::Cell>& cells = live->cells();
    for (size_t i = 0; i < cells.size(); ++i) {
        // Cells are matched by the row and column of their slot; the position in the list is what
        // focusSlot takes. A match without text ends the search, and the command reports "no
        // cell".
        if (cells[i].slot.row != *row || cells[i].slot.column != *column) continue;
        if (!cells[i].text) break;
        live->focusSlot(int(i), false, true, true);
        const QWidget* window = windowOf(view);
        // True only if the cell editor is the window's focus widget and stands on this very cell.
        // The window's focus widget is used because it is kept even while the window is not
        // active.
        const bool focused =
            window && live->editor() && window->focusWidget() == live->editor() && live->editor()->slot == int(i);
        return log(QStringLiteral("PageDriver: cell ") + QString::number(*row) + u' ' + QString::number(*column) +
                   QStringLiteral(" focused ") + (focused ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(" of ") + QString::number(cells.size()) + QStringLiteral(" cells"));
    }
    log(QStringLiteral("PageDriver: no cell"));
}

void drop(PageTextView& view, const QStringList& words)
{
    // A relative path is resolved against the process's working directory.
    const QString file = QFileInfo(words[1]).absoluteFilePath();
    DropPayload payload;
    (isPictureFile(file) ? payload.pictureFiles : payload.files) << file;
    // The caret is the default spot. It is replaced only when two further words are given, both
    // are numbers and the view is in a window; otherwise the drop still happens, at the caret.
    DropSpot spot = view.drops().dropSpotAtCaret();
    QWidget* window = windowOf(view);
    if (words.size() >= 4 && window)
        if (const std::optional<QPointF> at = windowPoint(words[2], words[3]))
            spot = view.drops().dropSpot(view.viewport()->mapFrom(window, *at));
    view.drops().dropItems(payload, spot);
}

} // namespace corbelia::PageDriverCommands
