/*
 * Places dropped pictures and files into the page as blocks. dropSpot turns the pointer's height
 * into a boundary between paragraphs, and showDropLine marks it with a line. dropItems filters the
 * payload, prepares picture nodes on a worker thread and file nodes through the library, and hands
 * both to insertBlocks, which makes one edit and then scrolls to the result. Since the text may
 * change before the nodes are ready, the spot travels with the value of m_generation and is worked
 * out again by reanchoredSpot when that value differs.
 */
#include "interface/CaretFit.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/ImageNode.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageDocument.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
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
    // A file without a type is treated like one that is not a picture.
    if (!n.mime || !n.mime->startsWith(QStringLiteral("image/"))) return 224;
    // A missing or zero size gives no usable ratio, so such a picture gets the fixed 300 below.
    if (n.width && n.height && *n.width >= 1 && *n.height >= 1) {
        // The card of a picture takes the picture's shape.
        const double ratio = std::clamp(double(*n.width) / *n.height, 0.32, 3.125);
        // Starts from an area of 39424 and then limits the longer side to 300. A 3000 by 1000
        // picture has the ratio 3, so w is about 344 and h about 115; scaled down they become 300
        // and 100, and 100 is returned.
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

// The layout works in document coordinates. Taking off the scroll offsets gives viewport
// coordinates, which the pointer position and the drop line use.
QRectF PageTextView::paragraphFrame(const QTextBlock& b) const {
    const QRectF r = document()->documentLayout()->blockBoundingRect(b);
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// A paragraph of length 1 holds nothing but its end. Kind, depth, quote and attachment are checked
// as well, so an empty list item or an indented or quoted empty line is not taken for a free line
// that a drop may replace.
bool PageTextView::isBlankParagraph(int start, int length) const {
    const QTextDocument* doc = document();
    if (length != 1 || start < 0 || start >= doc->characterCount()) return false;
    const QTextBlock b = doc->findBlock(start);
    if (b.position() != start || b.length() != 1) return false;
    const QTextBlockFormat f = b.blockFormat();
    return PageStyle::block(b) == Block::p && depth(start) == 0 && !f.hasProperty(prop(PageKey::inQuote)) &&
           !blockAttachment(start);
}

// The index is the start of the paragraph to insert before, or the character count for a place
// after the last one. The second value is the position and length of a blank paragraph to replace,
// and y is the height of the drop line in viewport coordinates.
DropSpot PageTextView::dropSpot(QPointF point) const {
    const QTextDocument* doc = document();
    const int length = doc->characterCount();
    const double top = paragraphFrame(doc->begin()).top();
    if (length <= 1 && doc->begin().length() <= 1 && doc->isEmpty()) return {0, std::nullopt, top};
    // The fixed x of 2 means that only the pointer's height picks the paragraph.
    const int i = std::min(cursorForPosition(QPoint(2, int(point.y()))).position(), length - 1);
    const QTextBlock b = doc->findBlock(i);
    if (!b.isValid()) return {length, std::nullopt, top};
    const QRectF frame = paragraphFrame(b);
    if (isBlankParagraph(b.position(), b.length())) return {b.position(), std::make_pair(b.position(), 1), frame.center().y()};
    // The middle of the paragraph decides between before and after. With frames from 60 to 100 and
    // 110 to 150, a pointer at 85 is below the middle at 80, so the index is the second
    // paragraph's start and the line sits at 105, halfway through the gap.
    if (frame.center().y() < point.y()) {
        const QTextBlock next = b.next();
        const double y = next.isValid() ? (frame.bottom() + paragraphFrame(next).top()) / 2 : frame.bottom() + 4.4;
        return {next.isValid() ? next.position() : length, std::nullopt, y};
    }
    const QTextBlock previous = b.previous();
    const double y = previous.isValid() ? (paragraphFrame(previous).bottom() + frame.top()) / 2 : frame.top() - 4.4;
    return {b.position(), std::nullopt, y};
}

// Makes the same choice from the caret: a blank paragraph is replaced, a caret at a paragraph's
// start inserts before it, and one further in inserts after it. The y stays 0, as insertBlocks
// does not read it.
DropSpot PageTextView::dropSpotAtCaret() const {
    const QTextDocument* doc = document();
    const int length = doc->characterCount();
    const int start = textCursor().selectionStart();
    const QTextBlock b = doc->findBlock(std::min(length - 1, start));
    if (!b.isValid()) return {length, std::nullopt, 0};
    if (isBlankParagraph(b.position(), b.length())) return {b.position(), std::make_pair(b.position(), 1), 0};
    if (start > b.position()) return {b.next().isValid() ? b.next().position() : length, std::nullopt, 0};
    return {b.position(), std::nullopt, 0};
}

// Moves an outdated spot to the start of the paragraph that now holds its index, so the blocks do
// not split a paragraph. The range to replace is dropped, because that paragraph may hold text by
// now.
DropSpot PageTextView::reanchoredSpot(const DropSpot& spot) const {
    const QTextDocument* doc = document();
    const int length = doc->characterCount();
    if (length <= 1 && doc->isEmpty()) return {0, std::nullopt, 0};
    const int i = std::min(spot.index, length);
    if (i >= length) return {length, std::nullopt, 0};
    return {doc->findBlock(i).position(), std::nullopt, 0};
}

// Files need a library that knows this page, since they are added to the page's folder; pictures
// depend on takesPictures alone. dropItems compares the result with the payload to find out what
// was refused.
DropPayload PageTextView::acceptedDrop(const DropPayload& payload) const {
    DropPayload accepted = payload;
    if (!pageID || !library || !library->node(*pageID)) accepted.files.clear();
    if (!takesPictures) {
        accepted.pictureFiles.clear();
        accepted.pictures.clear();
    }
    return accepted;
}

PageDropLine* PageTextView::dropLine() {
    // Created on first use as a child of the viewport, which then owns it.
    if (!m_dropLine) m_dropLine = new PageDropLine(viewport());
    return m_dropLine;
}

bool PageTextView::showDropLine(const DropPayload& payload, QPointF point) {
    if (isReadOnly() || acceptedDrop(payload).isEmpty()) {
        hideDropLine();
        return false;
    }
    const DropSpot spot = dropSpot(point);
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double x = root.leftMargin() - horizontalScrollBar()->value();
    const double width = std::max(document()->textWidth() - root.leftMargin() - root.rightMargin(), 1.0);
    // The line is 3 high and centred on y. With y 105 the top is 103.5, which lround takes up to
    // 104, so rows 104 to 106 are covered.
    const QRect frame(int(std::lround(x)), int(std::lround(spot.y - 1.5)), int(std::lround(width)), 3);
    PageDropLine* line = dropLine();
    if (line->geometry() != frame) line->setGeometry(frame);
    line->show();
    line->raise();
    // Raising the line has put it above its siblings, so the caret is lifted over it again.
    if (CaretFit::Caret* caret = CaretFit::caret(this)) caret->raise();
    return true;
}

void PageTextView::hideDropLine() {
    if (m_dropLine && m_dropLine->isVisible()) m_dropLine->hide();
}

// A partly refused payload still goes on: a toast names what was left out and the remainder is
// inserted. Pictures and files are handled separately, so a mixed drop can lead to two insertions.
void PageTextView::dropItems(const DropPayload& payload, const DropSpot& spot) {
    if (isReadOnly() || payload.isEmpty()) return;
    const DropPayload accepted = acceptedDrop(payload);
    const bool picturesCut = accepted.pictureFiles.size() < payload.pictureFiles.size() ||
                             (!payload.pictures.isEmpty() && accepted.pictures.isEmpty());
    const bool filesCut = accepted.files.size() < payload.files.size();
    const QString warning = QStringLiteral("exclamationmark.circle");
    if (picturesCut)
        Toasts::shared().show(filesCut ? QStringLiteral("Pictures and files can’t be kept in a Markdown file")
                                       : QStringLiteral("Pictures can’t be kept in a Markdown file"),
                              std::nullopt, warning);
    else if (filesCut)
        Toasts::shared().show(QStringLiteral("Files can’t be added to a document being edited"), std::nullopt, warning);
    if (accepted.isEmpty()) return;
    // The nodes arrive later, so each callback compares this value with the current one to see
    // whether spot still fits the text.
    const qint64 at = m_generation;
    QPointer<PageTextView> self(this);

    if (!accepted.pictureFiles.isEmpty() || !accepted.pictures.isEmpty()) {
        const QStringList files = accepted.pictureFiles;
        const QList<QByteArray> pictures = accepted.pictures;
        // Decoding and encoding the pictures stays off the main thread.
        auto* watcher = new QFutureWatcher<QJsonArray>(this);
        // Connected before setFuture, so that a quick worker cannot finish unnoticed. With this
        // view as context, the slot runs in the view's thread, where the document may be edited.
        connect(watcher, &QFutureWatcher<QJsonArray>::finished, this, [self, watcher, spot, at] {
            const QJsonArray nodes = watcher->result();
            watcher->deleteLater();
            if (!self || nodes.isEmpty()) return;
            self->insertBlocks(nodes, self->m_generation == at ? spot : self->reanchoredSpot(spot));
        });
        // The lists are captured by value, so the worker touches no member of the view. A picture
        // that yields no node is skipped, and picture files come before raw pictures.
        watcher->setFuture(QtConcurrent::run([files, pictures] {
            QJsonArray nodes;
            for (const QString& file : files)
                if (std::optional<QJsonObject> node = imageNodeFromFile(file, QFileInfo(file).completeBaseName()))
                    nodes.append(*node);
            for (const QByteArray& bytes : pictures)
                if (std::optional<QJsonObject> node = imageNode(bytes, std::nullopt)) nodes.append(*node);
            return nodes;
        }));
    }

    if (!accepted.files.isEmpty()) {
        const std::optional<Node> page = library->node(*pageID);
        if (!page) return;
        const std::optional<QString> folder = page->parentID;
        QPointF point(0, 0);
        const QList<Node> children = library->children(folder);
        if (!children.isEmpty()) {
            // The new files go level with the card that has the greatest x and below the lowest
            // card. A child's y is treated as its middle: a page at 300 with height 224 reaches
            // down to 412, which gives 572. Starting from -1e300 lets cards with negative
            // coordinates count; an empty folder keeps 0, 0.
            double x = -1e300;
            double y = -1e300;
            for (const Node& child : children) {
                x = std::max(x, child.x);
                y = std::max(y, child.y + cardHeight(child) / 2);
            }
            point = QPointF(x, y + 28 + 132);
        }
        QPointer<Library> lib(library);
        library->addFiles(accepted.files, folder, true,
                          [self, lib, spot, at](const QStringList& ids) {
                              // The view or the library may be gone by the time the files have
                              // been added.
                              if (!self || !lib) return;
                              QJsonArray nodes;
                              for (const QString& id : ids) {
                                  const std::optional<Node> item = lib->node(id);
                                  if (!item || item->kind == NodeKind::folder) continue;
                                  nodes.append(embedNode(*item, lib->space()));
                              }
                              if (nodes.isEmpty()) return;
                              self->insertBlocks(nodes, self->m_generation == at ? spot : self->reanchoredSpot(spot));
                          },
                          point);
    }
}

bool PageTextView::insertBlocks(const QJsonArray& nodes, const DropSpot& spot) {
    if (nodes.isEmpty()) return false;
    ensureTrailingNewline();
    QTextDocument* doc = document();
    const QJsonObject wrapped{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), nodes}};
    AttributedText text = PageDocument::attributedText(wrapped, m_look, false, false);
    PageDocument::refreshMentions(text, m_look.glass, m_look.notes);
    if (text.isEmpty()) return false;
    // The replacing branch below cuts off exactly one final line break, so there has to be one.
    if (!text.string().endsWith(u'\n')) text.append(QStringLiteral("\n"), text.attributes(text.length() - 1));
    const int length = doc->characterCount();
    std::optional<std::pair<int, int>> target = spot.replacing;
    // The text may have become shorter than the range to replace; spot.index is used then.
    if (target && target->first + target->second > length) target.reset();
    const int index = target ? target->first : std::min(spot.index, length);
    setFocus(Qt::OtherFocusReason);
    if (!shouldChangeText()) return false;
    breakUndoCoalescing();
    QTextCursor w(doc);
    w.beginEditBlock();
    int start = index;
    AttributedText inserted = text;
    // The blank paragraph already has an end, so the text's last line break is left off. With "ab"
    // and a break going in at 12, "ab" takes 12 and 13, the old end moves to 14, and the caret is
    // later set to 15, the start of the next paragraph.
    if (target && target->first + target->second < length) {
        // The empty paragraph becomes the first block; no line is left over.
        inserted = text.mid(0, text.length() - 1);
    } else if (!target && index >= length) {
        // After the text's last paragraph: a paragraph of its own.
        w.setPosition(length - 1);
        // An explicit format is passed because insertBlock without one takes over the format of
        // the paragraph it splits from.
        QTextBlockFormat plain;
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
        w.insertBlock(plain, QTextCharFormat());
        start = w.position();
    }
    w.setPosition(start);
    PageTextBridge::insert(w, inserted);
    PageStyle::restyleAround(doc, start, int(text.length()));
    w.endEditBlock();
    didChangeText();
    breakUndoCoalescing();
    QTextCursor caret(doc);
    caret.setPosition(std::clamp(start + int(text.length()), 0, doc->characterCount() - 1));
    setTextCursor(caret);
    updateTopInset();
    if (onChange) onChange();
    QPointer<PageTextView> self(this);
    const int shown = int(text.length());
    // The two numbers are not updated by edits during the delay, so revealInserted checks them
    // against the text again.
    QTimer::singleShot(60, this, [self, start, shown] {
        if (self) self->revealInserted(start, shown);
    });
    return true;
}

void PageTextView::revealInserted(int location, int length) {
    QTextDocument* doc = document();
    if (location + length > doc->characterCount()) return;
    QRectF target;
    for (QTextBlock b = doc->findBlock(location); b.isValid() && b.position() < location + length; b = b.next())
        target = target.united(paragraphFrame(b));
    if (target.isNull()) return;
    const QRectF visible(0, 0, viewport()->width(), viewport()->height());
    const QRectF comfortable = visible.adjusted(0, 70.4, 0, -70.4);
    if (comfortable.contains(target)) return;
    // Reached when the blocks are not at least 70.4 inside the top and bottom. Blocks that fit get
    // their bottom 105.6 above the viewport's, taller ones their top 105.6 below its top. In a
    // viewport 800 high, blocks from 700 to 900 give 900 + 105.6 - 800, so the bar moves by 206
    // within its limits.
    const double delta = target.height() <= comfortable.height() ? target.bottom() + 105.6 - visible.bottom()
                                                                 : target.top() - 105.6 - visible.top();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::clamp(bar->value() + int(std::lround(delta)), bar->minimum(), bar->maximum()));
}

} // namespace corbelia
