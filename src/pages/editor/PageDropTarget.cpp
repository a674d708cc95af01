/*
 * Turns drags and drops over a page into blocks in its text. A drag only reads the payload and
 * shows the line at dropSpot(); a drop filters the payload through acceptedDrop(), and dropItems()
 * then builds nodes, pictures on a worker thread and files through the library. Both finish in
 * insertBlocks(), which makes one undoable change and scrolls to it shortly after. Because the
 * text can change while that work runs, its generation is noted at the drop, and a spot from an
 * older generation is anchored again before use.
 */
#include "pages/editor/PageDropTarget.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/document/BlockItems.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "interface/Motion.h"
#include "interface/CaretFit.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/document/ImageNode.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QtConcurrent>
#include <cmath>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

// The height of an item's card on its folder's canvas.
double cardHeight(const Node& n) {
    switch (n.kind) {
    case NodeKind::folder:
        return 176;
    case NodeKind::page:
        return 224;
    case NodeKind::link:
        return 150;
    case NodeKind::file:
        break;
    }
    // A file that is not an image has the same height as a page; an image of unknown size falls
    // through to 300 at the end.
    if (!n.mime || !n.mime->startsWith(QStringLiteral("image/"))) return 224;
    if (n.width && n.height && *n.width >= 1 && *n.height >= 1) {
        // The card of a picture takes the picture's shape.
        const double ratio = std::clamp(double(*n.width) / *n.height, 0.32, 3.125);
        // Width times height is always 39424 before the limit of 300. A 400 by 300 picture gives
        // about 229 by 172. A 4 to 1 picture is held to a ratio of 3.125, gives about 351 by 112,
        // and is scaled down to 300 by 96.
        double w = std::sqrt(ratio * 39424);
        double h = w / ratio;
        const double larger = std::max(w, h);
        if (larger > 300) {
            w *= 300 / larger;
            h *= 300 / larger;
        }
        return std::round(h);
    }
    return 300;
}

} // namespace

// Blank means a plain, unindented, unquoted paragraph that holds nothing but its line end, and the
// range must match that paragraph exactly. Such a paragraph is replaced by a drop rather than kept
// beside it.
bool PageDropTarget::isBlankParagraph(int start, int length) const {
    const QTextDocument* doc = m_view.document();
    if (length != 1 || start < 0 || start >= doc->characterCount()) return false;
    const QTextBlock b = doc->findBlock(start);
    if (b.position() != start || b.length() != 1) return false;
    const QTextBlockFormat f = b.blockFormat();
    return PageStyle::block(b) == Block::p && m_view.depth(start) == 0 &&
           !f.hasProperty(prop(PageKey::inQuote)) && !m_view.blockAttachment(start);
}

DropSpot PageDropTarget::dropSpot(QPointF point) const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    const double top = m_view.paragraphFrame(doc->begin()).top();
    if (length <= 1 && doc->begin().length() <= 1 && doc->isEmpty()) return {0, std::nullopt, top};
    // Drops snap to whole blocks: a list with its nested lines, a quote run
    // or one paragraph, so that a drop never splits a list or a quote.
    BlockGutter& gutter = m_view.blockGutter();
    const std::vector<BlockItems::Range>& blocks = gutter.blockRanges();
    // The x is fixed at 2, so only the height of the pointer chooses the block. The position is
    // held to length - 1 because the ranges are searched by character.
    const int i = std::min(m_view.cursorForPosition(QPoint(2, int(point.y()))).position(), length - 1);
    const std::optional<int> k = BlockItems::indexContaining(i, blocks);
    // When no block or frame is found, the index equals the length, which insertBlocks() takes as
    // after the last paragraph.
    if (!k) return {length, std::nullopt, top};
    const BlockItems::Range block = blocks[size_t(*k)];
    const std::optional<QRectF> frame = gutter.blockFrame(block);
    if (!frame) return {length, std::nullopt, top};
    if (isBlankParagraph(block.location, block.length))
        return {block.location, std::make_pair(block.location, 1), frame->center().y()};
    // The pointer below the block's middle means after the block, otherwise before it. The line is
    // drawn halfway through the gap: a frame ending at 100 with the next starting at 110 puts it
    // at 105. With no neighbour it stands 4.4 outside the block.
    if (frame->center().y() < point.y()) {
        const std::optional<QRectF> next =
            size_t(*k) + 1 < blocks.size() ? gutter.blockFrame(blocks[size_t(*k) + 1]) : std::nullopt;
        return {std::min(block.end(), length), std::nullopt, next ? (frame->bottom() + next->top()) / 2 : frame->bottom() + 4.4};
    }
    const std::optional<QRectF> previous = *k > 0 ? gutter.blockFrame(blocks[size_t(*k) - 1]) : std::nullopt;
    return {block.location, std::nullopt, previous ? (previous->bottom() + frame->top()) / 2 : frame->top() - 4.4};
}

// The paste counterpart of dropSpot(), with the caret in place of the pointer and no line position
// to work out.
DropSpot PageDropTarget::dropSpotAtCaret() const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    if (length <= 1 && doc->isEmpty()) return {0, std::nullopt, 0};
    const int start = m_view.textCursor().selectionStart();
    const std::vector<BlockItems::Range>& blocks = m_view.blockGutter().blockRanges();
    const std::optional<int> k = BlockItems::indexContaining(std::min(length - 1, start), blocks);
    if (!k) return {length, std::nullopt, 0};
    const BlockItems::Range block = blocks[size_t(*k)];
    if (isBlankParagraph(block.location, block.length)) return {block.location, std::make_pair(block.location, 1), 0};
    // A caret anywhere past the block's start puts the new blocks after it, so the block is not
    // split. For a block from 10 to 15, a caret at 12 gives 15 and a caret at 10 gives 10.
    if (start > block.location) return {std::min(block.end(), length), std::nullopt, 0};
    return {block.location, std::nullopt, 0};
}

// Used when the text has changed since the spot was taken. The paragraph to replace is forgotten,
// since it may have been filled meanwhile, and the index moves back to its paragraph's start: 12
// in a paragraph that now begins at 9 becomes 9.
DropSpot PageDropTarget::reanchoredSpot(const DropSpot& spot) const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    if (length <= 1 && doc->isEmpty()) return {0, std::nullopt, 0};
    const int i = std::min(spot.index, length);
    if (i >= length) return {length, std::nullopt, 0};
    return {doc->findBlock(i).position(), std::nullopt, 0};
}

// Files need a page that the library knows, as they are added beside it; pictures need a page that
// takes them. dropItems() compares this result with the full payload to see what was cut.
DropPayload PageDropTarget::acceptedDrop(const DropPayload& payload) const {
    DropPayload accepted = payload;
    if (!m_view.pageID || !m_view.library || !m_view.library->node(*m_view.pageID)) accepted.files.clear();
    if (!m_view.takesPictures) {
        accepted.pictureFiles.clear();
        accepted.pictures.clear();
    }
    return accepted;
}

PageDropLine* PageDropTarget::dropLine() {
    // Made on first use and owned by the viewport, so its coordinates are the viewport's.
    if (!m_dropLine) m_dropLine = new PageDropLine(m_view.viewport());
    return m_dropLine;
}

bool PageDropTarget::showDropLine(const DropPayload& payload, QPointF point) {
    if (m_view.isReadOnly() || acceptedDrop(payload).isEmpty()) {
        hideDropLine();
        return false;
    }
    const DropSpot spot = dropSpot(point);
    const QTextFrameFormat root = m_view.document()->rootFrame()->frameFormat();
    const double x = root.leftMargin() - m_view.horizontalScrollBar()->value();
    const double width =
        std::max(m_view.document()->textWidth() - root.leftMargin() - root.rightMargin(), 1.0);
    // The line is 3 high and centred on the spot, hence the 1.5 taken off; it spans the text
    // column between the root frame's margins.
    const QRect frame(int(std::lround(x)), int(std::lround(spot.y - 1.5)), int(std::lround(width)), 3);
    PageDropLine* line = dropLine();
    if (line->geometry() != frame) line->setGeometry(frame);
    line->show();
    line->raise();
    // The caret is a widget of its own here, and raising the line would otherwise leave it
    // underneath.
    if (CaretFit::Caret* caret = CaretFit::caret(&m_view)) caret->raise();
    return true;
}

void PageDropTarget::hideDropLine() {
    if (m_dropLine && m_dropLine->isVisible()) m_dropLine->hide();
}

void PageDropTarget::dropItems(const DropPayload& payload, const DropSpot& spot) {
    if (m_view.isReadOnly() || payload.isEmpty()) return;
    const DropPayload accepted = acceptedDrop(payload);
    // Pictures arrive either as files or as raw bytes, and losing either kind counts as cut.
    const bool picturesCut = accepted.pictureFiles.size() < payload.pictureFiles.size() ||
                             (!payload.pictures.isEmpty() && accepted.pictures.isEmpty());
    const bool filesCut = accepted.files.size() < payload.files.size();
    const QString warning = QStringLiteral("exclamationmark.circle");
    if (picturesCut)
        Toasts::shared().show(filesCut ? QStringLiteral("Pictures and files can’t be kept in a Markdown file")
                                       : QStringLiteral("Pictures can’t be kept in a Markdown file"),
                              std::nullopt, warning);
    else if (filesCut)
        Toasts::shared().show(QStringLiteral("Files can’t be added to a document being edited"), std::nullopt,
                              warning);
    // The notice comes before this return, so a drop that is refused entirely still explains
    // itself.
    if (accepted.isEmpty()) return;
    const qint64 at = m_view.generation();
    // The drop target lives as long as the view the guard watches.
    QPointer<PageTextView> self(&m_view);

    if (!accepted.pictureFiles.isEmpty() || !accepted.pictures.isEmpty()) {
        const QStringList files = accepted.pictureFiles;
        const QList<QByteArray> pictures = accepted.pictures;
        // Decoding and encoding the pictures stays off the main thread.
        auto* watcher = new QFutureWatcher<QJsonArray>(&m_view);
        // The view is the context object, so the connection ends with it and the handler does not
        // run after the view is gone.
        QObject::connect(watcher, &QFutureWatcher<QJsonArray>::finished, &m_view,
                         [this, self, watcher, spot, at] {
                             const QJsonArray nodes = watcher->result();
                             watcher->deleteLater();
                             if (!self || nodes.isEmpty()) return;
                             insertBlocks(nodes, self->generation() == at ? spot : reanchoredSpot(spot));
                         });
        // The worker gets its own copies of the lists and touches neither the view nor the
        // document. Pictures that give no node are skipped.
        watcher->setFuture(QtConcurrent::run([files, pictures] {
            QJsonArray nodes;
            for (const QString& file : files)
                if (std::optional<QJsonObject> node =
                        imageNodeFromFile(file, QFileInfo(file).completeBaseName()))
                    nodes.append(*node);
            for (const QByteArray& bytes : pictures)
                if (std::optional<QJsonObject> node = imageNode(bytes, std::nullopt)) nodes.append(*node);
            return nodes;
        }));
    }

    if (!accepted.files.isEmpty()) {
        // acceptedDrop() leaves files in place only when the library and the page ID are set, so
        // both can be dereferenced here.
        const std::optional<Node> page = m_view.library->node(*m_view.pageID);
        if (!page) return;
        const std::optional<QString> folder = page->parentID;
        QPointF point(0, 0);
        const QList<Node> children = m_view.library->children(folder);
        if (!children.isEmpty()) {
            // The start values lie far below any real coordinate, so children at negative
            // positions count too.
            double x = -1e300;
            double y = -1e300;
            for (const Node& child : children) {
                x = std::max(x, child.x);
                y = std::max(y, child.y + cardHeight(child) / 2);
            }
            // Places the files level with the rightmost child and below the lowest card edge. A
            // page at (0, 0) reaches down to 112 and a folder at (300, -50) to 38, so the point is
            // (300, 272).
            point = QPointF(x, y + 28 + 132);
        }
        // The library gets its own guard because the callback may run after it or the view has
        // gone.
        QPointer<Library> lib(m_view.library);
        m_view.library->addFiles(
            accepted.files, folder, true,
            [this, self, lib, spot, at](const QStringList& ids) {
                if (!self || !lib) return;
                QJsonArray nodes;
                for (const QString& id : ids) {
                    const std::optional<Node> item = lib->node(id);
                    // IDs the library no longer finds, and folders, get no embed.
                    if (!item || item->kind == NodeKind::folder) continue;
                    nodes.append(embedNode(*item, lib->space()));
                }
                if (nodes.isEmpty()) return;
                insertBlocks(nodes, self->generation() == at ? spot : reanchoredSpot(spot));
            },
            point);
    }
}

// Puts the nodes into the text as one undoable change and returns true only if they went in. The
// caret ends up after them.
bool PageDropTarget::insertBlocks(const QJsonArray& nodes, const DropSpot& spot) {
    if (nodes.isEmpty()) return false;
    m_view.ensureTrailingNewline();
    QTextDocument* doc = m_view.document();
    const QJsonObject wrapped{{QStringLiteral("type"), QStringLiteral("doc")},
                              {QStringLiteral("content"), nodes}};
    AttributedText text = PageDocument::attributedText(wrapped, m_view.look(), false, false);
    PageDocument::refreshMentions(text, m_view.items(), m_view.look().glass, m_view.look().notes);
    if (text.isEmpty()) return false;
    // The last block needs a line end, or the text after the insertion would run on in its
    // paragraph. The added one takes the attributes of the final character.
    if (!text.string().endsWith(u'\n')) text.append(QStringLiteral("\n"), text.attributes(text.length() - 1));
    const int length = doc->characterCount();
    std::optional<std::pair<int, int>> target = spot.replacing;
    // An outdated range that runs past the text is dropped, and the plain index is used instead.
    if (target && target->first + target->second > length) target.reset();
    const int index = target ? target->first : std::min(spot.index, length);
    m_view.setFocus(Qt::OtherFocusReason);
    if (!m_view.shouldChangeText()) return false;
    if (m_view.editor && !m_view.editor->roomFor(index, target ? target->second : 0, text)) return false;
    m_view.breakUndoCoalescing();
    QTextCursor w(doc);
    w.beginEditBlock();
    int start = index;
    AttributedText inserted = text;
    // The replaced paragraph already has a line end. Inserting "x\n" over an empty line at 5
    // therefore puts in only "x", and the old line end at 6 closes it.
    if (target && target->first + target->second < length) {
        // The empty paragraph becomes the first block; no line is left over.
        inserted = text.mid(0, text.length() - 1);
    } else if (!target && index >= length) {
        // After the text's last paragraph: a paragraph of its own.
        w.setPosition(length - 1);
        QTextBlockFormat plain;
        // The new paragraph is given plain keys, so it does not take over the list, quote or depth
        // of the one before it.
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}},
                              plain);
        w.insertBlock(plain, QTextCharFormat());
        // Now equal to the old length, one past the position where the paragraph was split off.
        start = w.position();
    }
    w.setPosition(start);
    PageTextBridge::insert(w, inserted);
    // Restyling inside the edit block lets one undo take back the text and its styling together.
    PageStyle::restyleAround(doc, start, int(text.length()));
    w.endEditBlock();
    // The new blocks fade in when their views are first made.
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < start + int(inserted.length()); b = b.next())
        if (const std::shared_ptr<PageBlockAttachment> a = m_view.blockAttachment(b.position())) a->arriving = true;
    m_view.didChangeText();
    m_view.breakUndoCoalescing();
    QTextCursor caret(doc);
    // For "x\n" at 5 this is 7, the start of the paragraph that follows, whether or not an empty
    // line was replaced. The clamp covers an insertion at the end of the text.
    caret.setPosition(std::clamp(start + int(text.length()), 0, doc->characterCount() - 1));
    m_view.setTextCursor(caret);
    m_view.updateTopInset();
    if (m_view.onChange) m_view.onChange();
    QPointer<PageTextView> self(&m_view);
    const int shown = int(text.length());
    // The delay leaves room for further edits, which is why revealInserted() checks the range
    // against the text again.
    QTimer::singleShot(60, &m_view, [this, self, start, shown] {
        if (self) revealInserted(start, shown);
    });
    return true;
}

void PageDropTarget::revealInserted(int location, int length) {
    QTextDocument* doc = m_view.document();
    if (location + length > doc->characterCount()) return;
    QRectF target;
    double blocks = 0;
    const double width = doc->textWidth() > 0 ? doc->textWidth() : m_view.viewport()->width();
    for (QTextBlock b = doc->findBlock(location); b.isValid() && b.position() < location + length;
         b = b.next()) {
        target = target.united(m_view.paragraphFrame(b));
        if (const std::shared_ptr<PageBlockAttachment> a = m_view.blockAttachment(b.position())) blocks += a->height(width);
    }
    if (target.isNull()) return;
    // Blocks not laid out yet count at the heights they report.
    if (target.height() < blocks) target.setHeight(blocks);
    // The page scrolls by its column when it lies in one, else by itself;
    // what shows is in the text view's viewport coordinates either way.
    QScrollBar* bar = m_view.verticalScrollBar();
    QRectF visible(0, 0, m_view.viewport()->width(), m_view.viewport()->height());
    // The nearest scroll area whose content holds the view wins. Its viewport is mapped into this
    // view's coordinates so it can be compared with the paragraph frames.
    for (QWidget* up = m_view.parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(&m_view)) continue;
        bar = area->verticalScrollBar();
        visible = QRectF(m_view.viewport()->mapFrom(area->viewport(), QPoint(0, 0)), QSizeF(area->viewport()->size()));
        break;
    }
    // Blocks already inside the visible part, less 70.4 at the top and bottom, cause no scrolling.
    const QRectF comfortable = visible.adjusted(0, 70.4, 0, -70.4);
    if (comfortable.contains(target)) return;
    // Blocks that fit end 105.6 above the visible bottom; taller ones show their top, 105.6 below
    // the visible top. With 0 to 800 visible and blocks from 900 to 1000, the page scrolls by
    // 305.6, rounded to 306.
    const double delta = target.height() <= comfortable.height() ? target.bottom() + 105.6 - visible.bottom()
                                                                 : target.top() - 105.6 - visible.top();
    const int to = std::clamp(bar->value() + int(std::lround(delta)), bar->minimum(), bar->maximum());
    const Animation scroll = motionCurve(0.32, curveA());
    // An earlier reveal still running would go on setting the same bar, so it stops before this
    // one moves it.
    if (m_reveal) m_reveal->stop();
    if (!scroll.animates() || to == bar->value()) {
        bar->setValue(to);
        return;
    }
    auto* animation = new QVariantAnimation(bar);
    animation->setStartValue(bar->value());
    animation->setEndValue(to);
    animation->setDuration(int(std::lround(scroll.seconds * 1000)));
    animation->setEasingCurve(scroll.curve);
    QPointer<QScrollBar> weak(bar);
    QObject::connect(animation, &QVariantAnimation::valueChanged, bar, [weak](const QVariant& v) {
        if (weak) weak->setValue(v.toInt());
    });
    m_reveal = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// False hands the event back to the view's own handling, as for notes or data that is not a drop
// payload. True means it was dealt with here, even when the answer was a refusal.
bool PageDropTarget::dragMoved(QDragMoveEvent& event) {
    const std::optional<DropPayload> payload = event.mimeData() ? readDrop(*event.mimeData()) : std::nullopt;
    if (m_view.notes || !payload) {
        hideDropLine();
        return false;
    }
    // What the page cannot take is refused to the drag's source.
    if (showDropLine(*payload, event.position())) {
        event.acceptProposedAction();
    } else {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
    }
    return true;
}

bool PageDropTarget::dropped(QDropEvent& event) {
    const std::optional<DropPayload> payload = event.mimeData() ? readDrop(*event.mimeData()) : std::nullopt;
    if (m_view.notes || !payload) return false;
    // Nothing can land, yet dropItems() is still called on an editable page for its notice; it
    // returns before inserting anything. A read-only page refuses silently.
    if (m_view.isReadOnly() || acceptedDrop(*payload).isEmpty()) {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
        // The refusal still says why, as a drop that lands would.
        if (!m_view.isReadOnly()) dropItems(*payload, dropSpot(event.position()));
        return true;
    }
    dropItems(*payload, dropSpot(event.position()));
    event.acceptProposedAction();
    return true;
}

} // namespace corbelia
