/*
 * Keeps child widgets lined up with the blocks of a page text view. Each attachment gets a
 * provider that loads its widget and answers its bounds, while a manager keyed by attachment
 * address walks the visible text blocks, places and shows their widgets and hides the rest. Layout
 * signals, resizes and missing views go through a zero-interval timer into place(); scrolling
 * calls it directly. Providers and entries hold attachments weakly, so an entry whose attachment
 * has died is dropped on the next pass.
 */
#include "pages/blocks/PageBlockViews.h"

#include "pages/tables/LiveTableView.h"
#include "pages/document/PageTable.h"
#include "pages/tables/TableArrows.h"
#include "pages/tables/TableControls.h"

#include "interface/Motion.h"
#include "pages/blocks/BlockHost.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {

// The width of the text column blocks fill.
double textWidth(const PageTextView& view) {
    // A document without a text width of its own falls back to its page width, and 600 stands in
    // when neither is positive. Margins come off both sides: a text width of 700 with a document
    // margin of 4 and no frame margins gives 692. The result is at least 1.
    const QTextDocument* doc = view.document();
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const double width = doc->textWidth() > 0 ? doc->textWidth() : doc->pageSize().width();
    if (width <= 0) return 600;
    return std::max(width - root.leftMargin() - root.rightMargin() - 2 * doc->documentMargin(), 1.0);
}

// Dynamic property holding the vertical shift of a running arrival. arrive() writes it, and
// place() and placeAt() add it to their y, so a layout or scroll during the slide doesn't snap the
// widget to its final position. Unset, it reads as 0.
const char* arriveOffset = "corbeliaArriveOffset";

} // namespace

PageBlockViewProvider::PageBlockViewProvider(std::weak_ptr<PageBlockAttachment> attachment, PageTextView* parent)
    : m_attachment(std::move(attachment))
    , m_parent(parent) {}

// Returns null when the attachment or the text view is gone, or a table has no grid widget;
// callers must check. On success the provider and the attachment both record the widget and the
// width it was made for.
QWidget* PageBlockViewProvider::loadView(double width) {
    const std::shared_ptr<PageBlockAttachment> a = m_attachment.lock();
    if (!a || !m_parent) return nullptr;
    a->attach(m_parent);
    if (a->kind() == PageBlockAttachment::Kind::table) {
        // The live grid belongs to its table; the page only hosts it.
        TableGrid* grid = a->table()->view();
        QWidget* view = grid ? grid->widget() : nullptr;
        if (!view) return nullptr;
        // Reparenting hides a widget in Qt, so it is done only when the parent differs; place()
        // shows the view afterwards.
        if (view->parentWidget() != m_parent->viewport()) view->setParent(m_parent->viewport());
        if (!m_parent->isReadOnly()) TableControls::of(*m_parent);
        TableArrows::install(*m_parent);
        grid->layout(width);
        m_drawnWidth = width;
        m_view = view;
        a->shown = view;
        a->shownWidth = width;
        return view;
    }
    a->awaitPicture();
    QWidget* view = nullptr;
    if (a->kind() == PageBlockAttachment::Kind::embed)
        view = a->embedHostView(width);
    else
        view = new BlockHost(a->blockView(width), m_parent->viewport());
    // embedHostView may hand back the widget already held, which must survive. A replaced one is
    // deleted later, not in the middle of the current call.
    if (m_view && m_view != view) m_view->deleteLater();
    m_drawnWidth = width;
    m_view = view;
    a->shown = view;
    a->shownWidth = width;
    // Passes the present selection state on again, now that shown points at the new widget.
    a->setSelected(a->selected());
    // The flag is cleared first, so a later reload of the same block appears without the
    // animation.
    if (a->arriving) {
        a->arriving = false;
        arrive(view);
    }
    return view;
}

// Needs no loaded view, since the height comes from the attachment. It may queue a rebuild when
// the width has moved on, and gives an empty rectangle once the attachment is gone.
QRectF PageBlockViewProvider::bounds(double width) {
    const std::shared_ptr<PageBlockAttachment> a = m_attachment.lock();
    if (!a) return {};
    if (m_parent) a->attach(m_parent);
    width = std::max(width, 1.0);
    relayoutIfWidthChanged(width);
    return QRectF(0, 0, width, a->height(width));
}

// Only a BlockHost is rebuilt here; live attachments and table widgets are left alone. A change
// from 600 to 600.4 is ignored, one to 601 is taken.
void PageBlockViewProvider::relayoutIfWidthChanged(double width) {
    const std::shared_ptr<PageBlockAttachment> a = m_attachment.lock();
    auto* host = qobject_cast<BlockHost*>(m_view.data());
    if (!a || a->live() || !host || std::abs(width - m_drawnWidth) <= 0.5) return;
    // Recorded before the rebuild runs, so further bounds() calls at this width don't queue it
    // again.
    m_drawnWidth = width;
    // Never inside the layout pass: on the next turn.
    std::weak_ptr<PageBlockAttachment> weak = a;
    QPointer<BlockHost> weakHost(host);
    // The host is the timer's context object, so the call is dropped if the host is destroyed
    // first. The attachment is held weakly and checked again when the timer fires.
    QTimer::singleShot(0, host, [weak, weakHost, width] {
        const std::shared_ptr<PageBlockAttachment> attachment = weak.lock();
        if (!attachment || !weakHost) return;
        attachment->shownWidth = width;
        if (attachment->kind() == PageBlockAttachment::Kind::embed)
            weakHost->refresh();
        else
            weakHost->update(attachment->blockView(width, weakHost->content()));
    });
}

void PageBlockViewProvider::arrive(QWidget* view) {
    if (!view) return;
    const double seconds = 0.3 * slowMotion();
    auto* fade = new QGraphicsOpacityEffect(view);
    fade->setOpacity(0);
    view->setGraphicsEffect(fade);
    const bool slide = !reduceMotion();
    QPointer<QWidget> weak(view);
    auto* animation = new QVariantAnimation(view);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // With a slowMotion() factor of 1 this is 300 ms.
    animation->setDuration(int(std::lround(seconds * 1000)));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, view, [weak, fade, slide](const QVariant& v) {
        if (!weak) return;
        const double t = v.toDouble();
        fade->setOpacity(t);
        if (slide) {
            // Moves by the difference from the last offset instead of to a fixed y, so a placement
            // made in between is kept. At t = 0.5 the offset is -6.6.
            const double offset = -13.2 * (1 - t);
            const double before = weak->property(arriveOffset).toDouble();
            weak->setProperty(arriveOffset, offset);
            weak->move(weak->x(), int(std::lround(weak->y() - before + offset)));
        }
    });
    QObject::connect(animation, &QVariantAnimation::finished, view, [weak] {
        if (!weak) return;
        // Removing the effect also deletes it, which is fine only because the last value has been
        // delivered by now.
        weak->setGraphicsEffect(nullptr);
        weak->setProperty(arriveOffset, 0.0);
    });
    // Set before the first frame so that the placement following loadView() already starts 13.2
    // higher.
    if (slide) view->setProperty(arriveOffset, -13.2);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

PageBlockViews::PageBlockViews(PageTextView* view)
    : QObject(view)
    , m_view(view) {
    // A single shot with no interval merges the many layout signals of one turn into one place()
    // call.
    m_place.setSingleShot(true);
    m_place.setInterval(0);
    connect(&m_place, &QTimer::timeout, this, &PageBlockViews::place);
    // Scrolling skips the timer so the widgets move together with the text.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &PageBlockViews::place);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PageBlockViews::place);
    connect(view, &QTextEdit::selectionChanged, this, &PageBlockViews::updateSelection);
    view->viewport()->installEventFilter(this);
    watchLayout();
}

PageBlockViews::~PageBlockViews() = default;

void PageBlockViews::watchLayout() {
    QAbstractTextDocumentLayout* layout = m_view->document()->documentLayout();
    // The document or its layout can be replaced, so this runs again at each place(). The pointer
    // clears itself when a layout dies, so a new one at the same address is not taken for the old.
    if (m_layout == layout) return;
    m_layout = layout;
    connect(layout, &QAbstractTextDocumentLayout::update, this, &PageBlockViews::schedulePlace);
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &PageBlockViews::schedulePlace);
}

void PageBlockViews::schedulePlace() {
    if (!m_place.isActive()) m_place.start();
}

bool PageBlockViews::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        schedulePlace();
    return QObject::eventFilter(watched, event);
}

PageBlockViewProvider& PageBlockViews::provider(const std::shared_ptr<PageBlockAttachment>& attachment) {
    Entry& entry = m_entries[attachment.get()];
    // Entries are keyed by raw address, which a new attachment can reuse after an old one dies.
    // Comparing the locked pointer catches that and makes a fresh provider.
    if (!entry.provider || entry.attachment.lock() != attachment) {
        entry.attachment = attachment;
        entry.provider = std::make_unique<PageBlockViewProvider>(attachment, m_view);
    }
    return *entry.provider;
}

// Corrects the geometry of a view that already exists; loading and showing are left to place(),
// which is scheduled when either is needed.
void PageBlockViews::placeAt(const std::shared_ptr<PageBlockAttachment>& attachment, const QRectF& rect) {
    const auto found = m_entries.find(attachment.get());
    if (found == m_entries.end() || !found->second.provider) return schedulePlace();
    QWidget* view = found->second.provider->view();
    if (!view) return schedulePlace();
    const QRect wanted(int(std::lround(rect.x() - m_view->horizontalScrollBar()->value())),
                       int(std::lround(rect.y() + view->property(arriveOffset).toDouble() -
                                       m_view->verticalScrollBar()->value())),
                       int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    if (view->geometry() != wanted) view->setGeometry(wanted);
    if (view->isHidden()) schedulePlace();
}

void PageBlockViews::place() {
    watchLayout();
    QTextDocument* doc = m_view->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int dx = m_view->horizontalScrollBar()->value();
    const int dy = m_view->verticalScrollBar()->value();
    // The range is in document coordinates: scrolled to 1000 with a viewport 600 high, it runs
    // from 800 to 1800.
    const double top = dy - margin;
    const double bottom = dy + m_view->viewport()->height() + margin;
    const double width = textWidth(*m_view);
    QSet<const PageBlockAttachment*> inView;

    // hitTest can answer -1, hence the clamp before looking up the block.
    int start = layout->hitTest(QPointF(0, std::max(top, 0.0)), Qt::FuzzyHit);
    QTextBlock b = doc->findBlock(std::max(start, 0));
    // A block that starts above the area may still reach into it.
    if (b.previous().isValid()) b = b.previous();
    for (; b.isValid(); b = b.next()) {
        const QRectF frame = layout->blockBoundingRect(b);
        if (frame.top() > bottom) break;
        if (frame.bottom() < top) continue;
        const std::shared_ptr<PageBlockAttachment> a = m_view->blockAttachment(b.position());
        if (!a) continue;
        const QTextLayout* lines = b.layout();
        // A block without lines has not been laid out, so there is no position to read yet.
        if (!lines || lines->lineCount() == 0) continue;
        const QTextLine line = lines->lineAt(0);
        PageBlockViewProvider& p = provider(a);
        // Asked before the view is loaded: an existing view gets its rebuild queued here, and a
        // missing one is built at this width just below.
        const QRectF bounds = p.bounds(width);
        QWidget* view = p.view();
        if (!view) view = p.loadView(width);
        if (!view) continue;
        const double x = frame.left() + line.x() + line.cursorToX(0);
        // The widget's bottom edge rests on the baseline of the block's first line. With the frame
        // top at 1000, an ascent of 300 and a height of 280, y is 1020.
        const double y = frame.top() + line.y() + line.ascent() - bounds.height() +
                         view->property(arriveOffset).toDouble();
        view->setGeometry(int(std::lround(x - dx)), int(std::lround(y - dy)), int(std::ceil(bounds.width())),
                          int(std::ceil(bounds.height())));
        view->show();
        inView.insert(a.get());
        if (auto* host = qobject_cast<BlockHost*>(view)) host->setInView(true);
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const std::shared_ptr<PageBlockAttachment> a = it->second.attachment.lock();
        QWidget* view = it->second.provider ? it->second.provider->view() : nullptr;
        // The key is only compared, not dereferenced, as its attachment may be gone.
        if (!inView.contains(it->first) && view) {
            view->hide();
            if (auto* host = qobject_cast<BlockHost*>(view)) host->setInView(false);
        }
        // A block gone from the text (and from its undo) lets its view go;
        // a table's grid goes with its table.
        if (!a) {
            if (view && !qobject_cast<LiveTableView*>(view)) view->deleteLater();
            it = m_entries.erase(it);
            continue;
        }
        ++it;
    }
}

void PageBlockViews::updateSelection() {
    const QTextCursor c = m_view->textCursor();
    for (const auto& [key, entry] : m_entries) {
        const std::shared_ptr<PageBlockAttachment> a = entry.attachment.lock();
        if (!a) continue;
        bool selected = false;
        // A block counts as selected when its one character lies inside the range. For a block at
        // 5, a selection from 5 to 6 covers it and one from 3 to 5 does not.
        if (c.hasSelection())
            if (const std::optional<int> at = m_view->location(a.get()))
                selected = c.selectionStart() <= *at && c.selectionEnd() > *at;
        // The caret, a first Delete or the gutter may hold it selected.
        a->setSelected(selected || m_view->holdsSelected(a.get()));
    }
}

} // namespace corbelia
