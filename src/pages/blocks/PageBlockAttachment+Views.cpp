// The parts of block attachments that make, size and show views: built with
// the page editor, whose text view hosts them.
#include "pages/document/PageBlockAttachment.h"

#include "library/Library.h"
#include "pages/blocks/BlockHost.h"
#include "pages/blocks/EmbedCard.h"
#include "pages/document/EmbedMeasure.h"
#include "pages/tables/LiveTableView.h"
#include "pages/editor/PageChipControl.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/blocks/PageImageView.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/RemotePicture.h"
#include "pages/tables/TableControls.h"
#include "pages/editor/PageUndoSteps.h"
#include "platform/UndoManager.h"

#include <QAbstractUndoItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

namespace corbelia {

namespace {

// A table drawn by the text's object handler: one row height per row.
constexpr double tableRowHeight = 37.4;

} // namespace

PageTextView* PageBlockAttachment::host() const {
    return qobject_cast<PageTextView*>(m_host.data());
}

Library* PageBlockAttachment::library() const {
    const PageTextView* view = host();
    return view ? view->itemLibrary() : nullptr;
}

void PageBlockAttachment::attach(PageTextView* view) {
    if (m_host == view) return;
    m_host = view;
    if (m_kind == Kind::table && view) configureTable(*view);
}

void PageBlockAttachment::configureTable(PageTextView& view) {
    LiveTableView::install();
    PageTable* t = table();
    t->page = &view;
    t->fixed = !view.filePage;
    t->setLook(view.look());
    t->setEditable(!view.isReadOnly());
    std::weak_ptr<PageBlockAttachment> weak = weak_from_this();
    t->changed = [weak](bool heightMayChange) {
        const auto a = weak.lock();
        PageTextView* page = a ? a->host() : nullptr;
        if (!page) return;
        if (heightMayChange)
            if (const std::optional<int> at = page->location(a.get())) page->document()->markContentsDirty(*at, 1);
        if (page->editor) {
            page->editor->scheduleSave();
            if (heightMayChange) page->editor->noteHeightChange(false);
        }
        if (page->onChange) page->onChange();
        if (TableControls* controls = TableControls::find(*page)) controls->refresh();
    };
    t->leave = [weak](bool forward) {
        const auto a = weak.lock();
        PageTextView* page = a ? a->host() : nullptr;
        if (!page) return;
        const std::optional<int> at = page->location(a.get());
        if (!at) return;
        // The caret goes to the line after the table, or before it.
        QTextCursor c(page->document());
        c.setPosition(forward ? std::min(*at + 2, page->document()->characterCount() - 1) : std::max(*at - 1, 0));
        page->setTextCursor(c);
        page->setFocus(Qt::OtherFocusReason);
    };
    t->remove = [weak] {
        const auto a = weak.lock();
        PageTextView* page = a ? a->host() : nullptr;
        if (!page) return;
        page->setFocus(Qt::OtherFocusReason);
        page->removeBlock(a.get());
    };
    QPointer<PageTextView> from(&view);
    t->undo = [from]() -> UndoManager* { return from ? from->pageHistory.data() : nullptr; };
    t->record = [from](std::unique_ptr<QAbstractUndoItem> step, const QString& name) {
        if (from) from->undoSteps().record(std::move(step), name);
    };
}

bool PageBlockAttachment::headerOnly() const {
    const PageTextView* view = host();
    if (!view) return false;
    if (view->inEmbed || view->reading()) return true;
    return view->pageID && embedID() && *view->pageID == *embedID();
}

double PageBlockAttachment::height(double width) {
    switch (m_kind) {
    case Kind::embed: {
        // Without a library the item is no longer there to show.
        const Library* items = library();
        const double h = headerOnly() ? EmbedMeasure::headerOnly
                         : items      ? EmbedMeasure::embedHeight(*items, embedID().value_or(QString()), embedFit, width)
                                      : EmbedMeasure::gone;
        embedLaidOut = h;
        return h;
    }
    case Kind::table:
        if (host())
            if (TableGrid* grid = table()->view()) return grid->layout(width);
        return std::max<double>(PageJSON::content(currentNode()).size(), 1) * tableRowHeight;
    case Kind::image:
        break;
    }
    if (const std::optional<BlockPicture> shown = shownPicture(); shown && shown->size.width() > 0) {
        const double pw = shown->size.width();
        const double ph = shown->size.height();
        const double d = std::min(pw * 1.1, width);
        return std::max(1.0, ph * 1.1 * d / (pw * 1.1));
    }
    const double w2 = std::round(2 * width) / 2;
    if (const auto found = m_heights.constFind(w2); found != m_heights.cend()) return *found;
    const double h = std::max(1.0, PageImageView::placeholderHeight(m_node, w2));
    m_heights.insert(w2, h);
    return h;
}

QWidget* PageBlockAttachment::blockView(double width, QWidget* reuse) {
    std::weak_ptr<PageBlockAttachment> weak = weak_from_this();
    if (m_kind == Kind::image) {
        if (auto* image = qobject_cast<PageImageView*>(reuse)) {
            image->set(m_node, shownPicture(), width, m_selected);
            return image;
        }
        return new PageImageView(m_node, shownPicture(), width, m_selected, [weak] {
            if (const auto a = weak.lock()) a->enlarge();
        });
    }
    if (m_kind != Kind::embed) return nullptr;
    const bool glass = host() && host()->look().glass;
    if (auto* card = qobject_cast<EmbedCard*>(reuse)) {
        card->set(width, glass, m_selected, headerOnly());
        return card;
    }
    QJsonObject attrs = m_node.value(QStringLiteral("attrs")).toObject();
    QPointer<QObject> from = m_host;
    auto follow = [from](const Node& node, bool beside) {
        auto* view = qobject_cast<PageTextView*>(from.data());
        if (!view) return;
        // A view inside another page's embed hands opening on; any other
        // opens through the window's own opener.
        if (view->openMention)
            view->openMention(node, beside);
        else
            PageChipControl::open(node, beside, view);
    };
    auto onHeight = [weak](double h) {
        if (const auto a = weak.lock()) a->embedFitChanged(h);
    };
    return new EmbedCard(attrs, width, glass, m_selected, headerOnly(), follow, onHeight, library());
}

BlockHost* PageBlockAttachment::embedHostView(double width) {
    if (auto* kept = qobject_cast<BlockHost*>(m_embedHost.data())) {
        // The block shown in another text view takes its host along.
        if (host() && kept->parentWidget() != host()->viewport()) kept->setParent(host()->viewport());
        if (std::abs(shownWidth - width) > 0.5) {
            shownWidth = width;
            kept->refresh();
        }
        return kept;
    }
    std::weak_ptr<PageBlockAttachment> weak = weak_from_this();
    QWidget* parent = host() ? host()->viewport() : nullptr;
    BlockHost* made = BlockHost::make(blockView(width), [weak](QWidget* reuse) -> QWidget* {
        const auto a = weak.lock();
        if (!a) return new QWidget;
        return a->blockView(a->shownWidth, reuse);
    }, parent);
    m_embedHost = made;
    return made;
}

void PageBlockAttachment::refreshShown() {
    auto* shownHost = qobject_cast<BlockHost*>(shown.data());
    if (!shownHost || shownWidth <= 0) return;
    if (m_kind == Kind::embed)
        shownHost->refresh();
    else
        shownHost->update(blockView(shownWidth, shownHost->content()));
}

void PageBlockAttachment::highlight(QWidget* view) const {
    if (!view) return;
    const PageTextView* text = host();
    const std::optional<QColor> wanted =
        m_selected ? std::optional<QColor>(text ? text->ground : QColor(247, 247, 247)) : std::nullopt;
    const bool filled = view->autoFillBackground();
    const QColor now = view->palette().color(QPalette::Window);
    if (wanted ? (filled && now == *wanted) : !filled) return;
    if (wanted) {
        QPalette pal = view->palette();
        pal.setColor(QPalette::Window, *wanted);
        view->setPalette(pal);
    }
    view->setAutoFillBackground(wanted.has_value());
    view->update();
}

void PageBlockAttachment::setSelected(bool selected) {
    if (selected == m_selected) {
        highlight(qobject_cast<QWidget*>(shown.data()));
        return;
    }
    m_selected = selected;
    if (m_kind != Kind::table) refreshShown();
    else if (auto* grid = qobject_cast<LiveTableView*>(shown.data())) grid->setInSelection(selected);
    highlight(qobject_cast<QWidget*>(shown.data()));
}

void PageBlockAttachment::awaitPicture() {
    const std::shared_ptr<RemotePicture>& download = remote();
    if (!download || download->image() || m_awaiting) return;
    m_awaiting = true;
    std::weak_ptr<PageBlockAttachment> weak = weak_from_this();
    download->whenReady([weak] {
        const auto a = weak.lock();
        if (!a) return;
        a->m_awaiting = false;
        if (!a->picture()) return;
        a->m_heights.clear();
        a->refreshShown();
        PageTextView* view = a->host();
        if (!view) return;
        if (const std::optional<int> at = view->location(a.get())) view->document()->markContentsDirty(*at, 1);
        if (view->onChange) view->onChange();
    });
}

void PageBlockAttachment::embedFitChanged(double height) {
    embedFit = height;
    if (std::abs(height - embedLaidOut) <= 0.5 || embedRelayout) return;
    embedRelayout = true;
    std::weak_ptr<PageBlockAttachment> weak = weak_from_this();
    QTimer::singleShot(0, host(), [weak] {
        const auto a = weak.lock();
        if (!a) return;
        a->embedRelayout = false;
        PageTextView* view = a->host();
        if (!view) return;
        if (const std::optional<int> at = view->location(a.get())) view->document()->markContentsDirty(*at, 1);
        if (view->editor) view->editor->noteHeightChange(false);
    });
}

void PageBlockAttachment::enlarge() {
    if (m_kind != Kind::image) return;
    const std::optional<BlockPicture> full = picture();
    if (!full) return;
    PictureShow show;
    show.picture = full->image;
    PageTextView* view = host();
    if (view && !view->isReadOnly())
        if (const auto data = pictureData(m_node)) {
            show.data = data->first;
            show.mime = data->second;
            std::weak_ptr<PageBlockAttachment> weak = weak_from_this();
            QPointer<PageTextView> weakView(view);
            show.save = [weak, weakView](const QByteArray& bytes, const QString& mime) {
                const auto a = weak.lock();
                if (a && weakView) a->saveSketch(bytes, mime, weakView);
            };
        }
    if (const auto& shower = showPicture()) shower(show);
}

bool PageBlockAttachment::saveSketch(const QByteArray& bytes, const QString& mime, PageTextView* view) {
    if (!view || !view->location(this)) return false;
    QJsonObject node = m_node;
    QJsonObject attrs = node.value(QStringLiteral("attrs")).toObject();
    attrs.insert(QStringLiteral("src"), QStringLiteral("data:") + mime + QStringLiteral(";base64,") +
                                            QString::fromLatin1(bytes.toBase64()));
    node.insert(QStringLiteral("attrs"), attrs);
    if (!view->replaceBlock(this, node)) return false;
    view->undoSteps().setActionName(QStringLiteral("Sketch"));
    return true;
}

} // namespace corbelia
