/*
 * Shows one library item, found by the id in the card's attributes, as a rounded card with a body,
 * a veil, a header row and a frame on top. rebuild() runs at construction, when the library or a
 * website picture changes, and when set() changes the width or form. It remakes the children if a
 * key of what they show has changed, then has layoutChildren() place them and reportHeight() tell
 * the owner. A page body sends its measured height to noteMeasured(), which repeats the layout
 * without a rebuild.
 */
#include "pages/blocks/EmbedCard.h"

#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "library/CloudFiles.h"
#include "media/ImageStore.h"
#include "library/Library.h"
#include "pages/document/EmbedMeasure.h"
#include "pages/blocks/EmbedWebsites.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorStore.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageEditorView.h"
#include "pages/document/PageStyle.h"
#include "platform/MimeTypes.h"
#include "platform/PreviewKind.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace corbelia {

namespace {

constexpr double headerHeight = 57.2;
constexpr double radius = 28.6;
const QColor panelGrey(244, 244, 247);
const QColor themeSecondary(110, 110, 115);
const QColor selectionTint(0, 113, 227, 46); // 0.18

QString stringAttr(const QJsonObject& attrs, const char* key) {
    const QJsonValue v = attrs.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QPainterPath cardShape(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The title with its icon: a button that opens the item beside, or plain
// when there is no item.
class EmbedTitle : public QAbstractButton {
public:
    EmbedTitle(std::function<void(QPainter&, const QRectF&)> icon, QString label, QColor colour, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon))
        , m_label(std::move(label))
        , m_colour(std::move(colour)) {
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(m_label);
        setCursor(Qt::ArrowCursor);
    }
    static QFont font() { return interFont(14.3, 500); }
    // Icon, gap and label, plus 1 because layoutChildren() cuts the width to a whole number. A
    // label 100.6 wide gives 132.4, cut to 132, which leaves 101.2 for the text; without the extra
    // 1 it would get 100.2 and be elided.
    double naturalWidth() const { return 22 + 8.8 + QFontMetricsF(font()).horizontalAdvance(m_label) + 1; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isDown() ? 0.6 : 1.0);
        // Centred in the row's height, so the icon stays level with the label whatever height the
        // layout gives the title.
        const QRectF box(0, (height() - 22) / 2.0, 22, 22);
        m_icon(p, box);
        p.setFont(font());
        p.setPen(m_colour);
        const QRectF text(22 + 8.8, 0, std::max(width() - 22 - 8.8, 0.0), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(m_label, Qt::ElideMiddle, text.width()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_icon;
    QString m_label;
    QColor m_colour;
};

// The card's frame over its children: the page ground outside the rounded
// corners, the hairline edge and the selection tint. Takes no clicks.
class EmbedFrame : public QWidget {
public:
    EmbedFrame(const EmbedCard* card, QWidget* parent) : QWidget(parent), m_card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The children are plain rectangles that would show past the rounded corners, so the area
        // outside the card's shape is painted over in the colour of the ground.
        QPainterPath outside;
        outside.addRect(r);
        outside = outside.subtracted(cardShape(r));
        // The ground the card sits on, seen past its corners.
        QColor ground = Qt::white;
        // The nearest scroll area around the card supplies that colour from its Base role; white
        // stays when there is none.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (w->inherits("QAbstractScrollArea")) {
                ground = w->palette().color(QPalette::Base);
                break;
            }
        p.fillPath(outside, ground);
        // The glass state is read from the dynamic property, which the constructor and set() have
        // to keep equal to m_glass.
        p.setPen(QPen(EmbedCard::palette(m_card->property("glass").toBool()).line, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards, since a pen of width 1 is centred on its path and its outer half
        // would otherwise be cut off at the widget's edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        // Read from the card at paint time, which is why a change of selection needs a repaint and
        // no new children.
        if (m_card->selected()) p.fillPath(cardShape(r), selectionTint);
    }

private:
    const EmbedCard* m_card;
};

// A message or a placeholder under the header, centred in the card.
class EmbedNote : public QWidget {
public:
    EmbedNote(QString symbol, QString text, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_text(std::move(text)) {
        setAccessibleName(m_text);
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(0, headerHeight, width(), std::max(height() - headerHeight, 0.0));
        const QFont font = interFont(14.3, 400);
        const double textHeight = QFontMetricsF(font).height();
        // The symbol's row and the gap below it, 22 + 8.8 = 30.8, or nothing without a symbol.
        const double symbolHeight = m_symbol.isEmpty() ? 0 : 17.6 * 1.25 + 8.8;
        // Centres symbol and text as one block below the header. In a card 300 high with a text
        // height of 17 the area is 242.8, so the block starts at 57.2 + (242.8 - 17 - 30.8) / 2 =
        // 154.7.
        double y = area.top() + (area.height() - textHeight - symbolHeight) / 2;
        if (!m_symbol.isEmpty()) {
            Symbols::draw(p, QRectF(0, y, width(), 17.6 * 1.25), m_symbol, themeSecondary, 17.6);
            y += symbolHeight;
        }
        p.setFont(font);
        p.setPen(themeSecondary);
        p.drawText(QRectF(17.6, y, width() - 35.2, textHeight), Qt::AlignCenter, m_text);
    }

private:
    QString m_symbol;
    QString m_text;
};

// A website's picture at the card's width, under the header, scrolling
// inside the card when it is taller.
class ShotView : public QWidget {
public:
    ShotView(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image)) {}
    void fit(double width) {
        // Keeps the picture's proportions: 1200 by 2400 at a width of 600 becomes 1200 high, and
        // the widget 1258 with the header's room. An empty image gives 0 instead of a division by
        // zero.
        const double h = m_image.width() > 0 ? width * m_image.height() / m_image.width() : 0;
        setFixedSize(int(std::ceil(width)), int(std::ceil(h + headerHeight)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, headerHeight, width(), height() - headerHeight), m_image);
    }

private:
    QImage m_image;
};

// Stands in for the file viewer's embedded form until it is switched in:
// the file's glyph and name on the viewer's ground, under the bar.
class FileStandIn : public QWidget {
public:
    FileStandIn(Node node, QString mime, QColor ground, QWidget* parent)
        : QWidget(parent)
        , m_node(std::move(node))
        , m_mime(std::move(mime))
        , m_ground(std::move(ground)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), m_ground);
        const double size = 61.6;
        const QRectF area(0, headerHeight, width(), std::max(height() - headerHeight, 0.0));
        // Lifted by 13.2 from the centre to make up for the name drawn below the glyph.
        const QRectF glyph(area.center().x() - size / 2, area.center().y() - size / 2 - 13.2, size, size);
        paintFileGlyph(p, glyph, m_mime, m_node.title, size, themeSecondary, false);
        p.setFont(interFont(14.3, 400));
        p.setPen(themeSecondary);
        p.drawText(QRectF(17.6, glyph.bottom() + 8.8, width() - 35.2, 22), Qt::AlignCenter,
                   QFontMetricsF(p.font()).elidedText(displayTitle(m_node.title), Qt::ElideMiddle, width() - 35.2));
    }

private:
    Node m_node;
    QString m_mime;
    QColor m_ground;
};

} // namespace

EmbedCard::EmbedCard(QJsonObject attrs, double width, bool glass, bool selected, bool headerOnly,
                     std::function<void(const Node&, bool)> follow, std::function<void(double)> onHeight,
                     Library* library, QWidget* parent)
    : QWidget(parent)
    , m_attrs(std::move(attrs))
    , m_width(width)
    , m_glass(glass)
    , m_selected(selected)
    , m_headerOnly(headerOnly)
    , m_follow(std::move(follow))
    , m_onHeight(std::move(onHeight))
    , m_library(library) {
    setProperty("glass", glass);
    // A card without a library still works: itemNode() finds nothing, the label comes from the
    // attributes and the height is the one for a missing item.
    if (m_library) {
        connect(m_library, &Library::nodesChanged, this, &EmbedCard::rebuild);
        connect(m_library, &Library::missingLinksChanged, this, &EmbedCard::rebuild);
    }
    if (EmbedWebsites* websites = EmbedWebsites::current()) websites->watchPending(this, [this] { rebuild(); });
    rebuild();
}

EmbedCard::~EmbedCard() = default;

// A new width or form goes through rebuild(), where a width change alone keeps the children and
// just lays them out again. A change of selection repaints the card and its frame.
void EmbedCard::set(double width, bool glass, bool selected, bool headerOnly) {
    const bool changed = glass != m_glass || headerOnly != m_headerOnly;
    // Tiny differences in width are stored but cause no new layout.
    const bool moved = std::abs(width - m_width) > 0.01;
    m_width = width;
    m_glass = glass;
    m_headerOnly = headerOnly;
    m_selected = selected;
    setProperty("glass", glass);
    if (changed || moved)
        rebuild();
    else
        update(), m_overlay ? m_overlay->update() : void();
}

EmbedCard::Palette EmbedCard::palette(bool glass) {
    if (glass) {
        const PageStyle::Palette& p = PageStyle::glassPalette();
        return {p.fg, p.fg3, p.shell, p.line};
    }
    return {QColor(28, 28, 30), themeSecondary, Qt::white, QColor(0, 0, 0, 18)};
}

QString EmbedCard::id() const {
    return stringAttr(m_attrs, "id");
}

// The kind written in the attributes, "page" when absent. It chooses the header's icon and so
// works for a missing item too; the body goes by the library node's own kind.
QString EmbedCard::kind() const {
    const QJsonValue v = m_attrs.value(QStringLiteral("kind"));
    return v.isString() ? v.toString() : QStringLiteral("page");
}

// The item if it can be shown: a trashed one counts as absent here. label() and the header look
// the node up directly instead, so a trashed item keeps its current title and icon.
std::optional<Node> EmbedCard::itemNode() const {
    if (!m_library) return std::nullopt;
    std::optional<Node> node = m_library->node(id());
    if (!node || Library::isTrashed(node->id, m_library->nodes())) return std::nullopt;
    return node;
}

// A known node's title wins, even when the item is in the Trash; the label in the attributes
// serves for an unknown one. The fixed name stands in when the chosen title is empty.
QString EmbedCard::label() const {
    QString title;
    if (const std::optional<Node> node = m_library ? m_library->node(id()) : std::nullopt)
        title = node->title;
    else
        title = stringAttr(m_attrs, "label");
    return title.isEmpty() ? QStringLiteral("Corbelia") : title;
}

double EmbedCard::cardHeight() const {
    if (m_headerOnly) return EmbedMeasure::headerOnly;
    if (!m_library) return EmbedMeasure::gone;
    return EmbedMeasure::embedHeight(*m_library, id(), m_measured, m_width);
}

void EmbedCard::noteMeasured(double height, const Node& node) {
    // Differences of up to 0.5 from the last accepted height are dropped, which keeps rounding in
    // the layout from setting off a new round. After 500, a 500.4 is ignored and a 500.6 taken.
    if (m_measured && std::abs(*m_measured - height) <= 0.5) return;
    m_measured = height;
    EmbedMeasure::rememberedHeights().insert(node.id, height);
    // The body scrolls once the page is higher than the largest card. makeBody() and rebuild() use
    // the same limit, and the three have to agree.
    if (m_pageBody) m_pageBody->set(m_width, height > EmbedMeasure::largest + 0.5);
    layoutChildren();
    reportHeight();
}

QString EmbedCard::message() const {
    // A dynamic_cast because EmbedNote has no Q_OBJECT for qobject_cast to go by. Any other body
    // gives an empty message.
    if (m_body)
        if (const auto* note = dynamic_cast<const EmbedNote*>(m_body.data())) return note->text();
    return {};
}

QList<QAbstractButton*> EmbedCard::openButtons() const {
    QList<QAbstractButton*> out;
    // There is no header when a file viewer draws its own bar, and the list is then empty.
    if (!m_header) return out;
    for (GlassIconButton* b : m_header->findChildren<GlassIconButton*>()) out.append(b);
    return out;
}

EmbedCard::Mode EmbedCard::mode() const {
    // Header-only wins over the item's kind. A missing or trashed file falls to standard below,
    // where makeBody() puts up a note instead of a viewer.
    if (m_headerOnly) return Mode::header;
    const std::optional<Node> node = itemNode();
    return node && node->kind == NodeKind::file ? Mode::file : Mode::standard;
}

// The colour behind a file's header. An unavailable file, or one reported as in the cloud, gets
// white whatever its kind; otherwise PDFs, pictures, video and audio get the panel grey.
QColor EmbedCard::fileVeilColour(const Library& library, const Node& node) {
    if (EmbedMeasure::fileUnavailable(library, node)) return Qt::white;
    if (CloudFiles::shared().isInCloud(library.url(node), false)) return Qt::white;
    switch (previewKind(node.title, node.mime)) {
    case PreviewKind::pdf:
    case PreviewKind::picture:
    case PreviewKind::video:
    case PreviewKind::audio:
        return panelGrey;
    default:
        return Qt::white;
    }
}

// Empty until a viewer is assigned. Till then rebuild() shows a FileStandIn below the card's own
// header; with a viewer set, the header is left to it and it gets the colours and buttons in an
// EmbedBarStyle.
std::function<QWidget*(Library&, const Node&, const EmbedBarStyle&, QWidget*)>& EmbedCard::fileViewer()
{
    static std::function<QWidget*(Library&, const Node&, const EmbedBarStyle&, QWidget*)> viewer;
    return viewer;
}

// Makes the store for the editor of an embedded page; PageBody::present() calls it for each editor
// it builds. Assigning to the reference replaces the library's own store.
std::function<std::unique_ptr<PageEditorStore>(Library&)>& EmbedCard::pageStore() {
    static std::function<std::unique_ptr<PageEditorStore>(Library&)> store = [](Library& library) {
        return PageEditorView::Coordinator::libraryStore(library);
    };
    return store;
}

QList<QWidget*> EmbedCard::openButtons(const Node& node, QWidget* parent) {
    // Builds the click handler for either button. It holds a copy of the node, so the follow
    // callback gets the item as it was when the buttons were made.
    const auto open = [this, node](bool beside) {
        return [this, node, beside] {
            if (m_follow) m_follow(node, beside);
        };
    };
    return {new GlassIconButton(QStringLiteral("arrow.up.right"), QStringLiteral("Open"), 36, 32, 13.6, false,
                                std::nullopt, TooltipSide::bottom, open(false), parent),
            new GlassIconButton(QStringLiteral("sidebar.right"), QStringLiteral("Open beside"), 36, 32, 13.6, false,
                                std::nullopt, TooltipSide::bottom, open(true), parent)};
}

QWidget* EmbedCard::makeControls(const Node& node, QWidget* parent) {
    auto* pill = new GlassPill(false, false, parent);
    for (QWidget* button : openButtons(node, pill))
        pill->addItem(button);
    return pill;
}

QWidget* EmbedCard::makeBody(const std::optional<Node>& node) {
    if (!node) {
        // itemNode() gives nothing for a trashed item as well as for a deleted one, so a direct
        // lookup tells the two messages apart.
        const bool trashed = m_library && m_library->node(id()).has_value();
        return new EmbedNote({}, trashed ? QStringLiteral("This item is in the Trash. Restore it to show it here.")
                                         : QStringLiteral("This item is no longer in the workspace."),
                             this);
    }
    switch (node->kind) {
    case NodeKind::folder: {
        auto* empty = new QWidget(this);
        return empty;
    }
    case NodeKind::page: {
        // A page not measured yet may scroll, as its height could turn out larger than the card;
        // noteMeasured() settles it.
        const bool scrolls = !m_measured || *m_measured > EmbedMeasure::largest + 0.5;
        const Node item = *node;
        // Guarded, since the editor reports its height whenever it has one and the callback must
        // not reach a card that is gone.
        QPointer<EmbedCard> self(this);
        // An item shown comes from the library, which is there.
        auto* body = new PageBody(*m_library, node->id, m_width, scrolls, [self, item](double h) {
            if (self) self->noteMeasured(h, item);
        }, this);
        m_pageBody = body;
        return body;
    }
    case NodeKind::link: {
        const QString shot = m_library->shotURL(node->id);
        // The choice between picture and note rests on whether a size is known, the same test that
        // goes into the key in rebuild().
        if (const std::optional<QSizeF> size = EmbedMeasure::embedPictureSize(shot)) {
            auto* scroll = new QScrollArea(this);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The wheel scrolls it; a bar would narrow the picture inside the card.
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setStyleSheet(QStringLiteral("background: white"));
            // If the picture cannot be loaded the image is empty, and ShotView shrinks to the
            // header's height, 58.
            auto* picture = new ShotView(ImageStore::shared().downsampledImage(shot, 4096).value_or(QImage()), scroll);
            picture->fit(m_width);
            scroll->setWidget(picture);
            return scroll;
        }
        const bool pending = EmbedWebsites::pictureToCome(node->id);
        return new EmbedNote(pending ? QStringLiteral("hourglass") : QStringLiteral("globe"),
                             pending ? QStringLiteral("Taking a picture of this page…")
                                     : QStringLiteral("No picture of this page yet"),
                             this);
    }
    // rebuild() does not come here with a file: an available file node has a mode of its own,
    // built in its own branch.
    case NodeKind::file:
        break;
    }
    return new QWidget(this);
}

void EmbedCard::rebuild() {
    const std::optional<Node> node = itemNode();
    // Includes a trashed item, unlike node above, so the header can still show its icon.
    const std::optional<Node> anyNode = m_library ? m_library->node(id()) : std::nullopt;
    const Mode m = mode();
    // What the children show: rebuilt only when one of these changed.
    QString built = QString::number(int(m)) + u'|' + QString::number(m_glass) + u'|' + label() + u'|' +
                    (anyNode ? anyNode->icon.value_or(QString()) : QString()) + u'|' +
                    (node ? QString::number(int(node->kind)) : QStringLiteral("-")) + u'|' +
                    (anyNode ? QStringLiteral("known") : QString());
    // Whether a link has a picture, and whether one is on its way, belong in the key: without them
    // the note would stay after the picture arrived.
    if (node && node->kind == NodeKind::link)
        built += u'|' + QString::number(EmbedMeasure::embedPictureSize(m_library->shotURL(node->id)).has_value()) +
                 QString::number(EmbedWebsites::pictureToCome(node->id));
    // A file that becomes available, or stops being so, needs a new body and veil colour.
    if (node && node->kind == NodeKind::file)
        built += u'|' + QString::number(EmbedMeasure::fileUnavailable(*m_library, *node));
    // The key is never empty, so the first call builds. Width and selection are left out on
    // purpose: layout and repainting deal with them, and a remade page body would have to load its
    // page again.
    if (built != m_built || (m == Mode::standard && !m_body)) {
        m_built = built;
        const QString pageID = m_pageBody ? m_pageBody->id() : QString();
        // Deleted at once, and the guarded pointers become null with it. Header mode makes no body
        // or veil, and layoutChildren() relies on finding null there.
        for (QWidget* w : {m_body.data(), m_veil.data(), m_header.data(), m_overlay.data()})
            delete w;
        m_pageBody = nullptr;
        const Palette colours = palette(m_glass);

        // The body.
        if (m == Mode::file) {
            // Both callbacks copy the node, so they do not depend on this call's local one once it
            // is over.
            EmbedBarStyle bar{colours.text, colours.secondary, fileVeilColour(*m_library, *node),
                              [this, n = *node] { if (m_follow) m_follow(n, true); },
                              [this, n = *node](QWidget* parent) { return openButtons(n, parent); }};
            if (fileViewer()) m_body = fileViewer()(*m_library, *node, bar, this);
            if (!m_body) m_body = new FileStandIn(*node, mimeType(label(), node->mime), bar.veil, this);
        } else if (m == Mode::standard) {
            m_body = makeBody(node);
            // A page's veil is 70.4 high, the same as the margin above its text, so the unscrolled
            // page starts right below it. Other bodies get the header's height.
            m_veil = new EmbedVeil(Qt::white, node && node->kind == NodeKind::page ? 70.4 : headerHeight, this);
        }

        // The header row.
        if (!(m == Mode::file && fileViewer())) {
            auto* header = new QWidget(this);
            header->setObjectName(QStringLiteral("embedHeader"));
            const QString k = kind();
            std::function<void(QPainter&, const QRectF&)> icon;
            // The icon follows the kind in the attributes, so a card whose item is gone still gets
            // a fitting one.
            if (k == u"link") {
                icon = [c = colours.secondary](QPainter& p, const QRectF& r) {
                    Symbols::draw(p, r, QStringLiteral("globe"), c, 15.4);
                };
            } else if (k == u"page") {
                // The node's own icon comes first, then the one saved in the attributes; with
                // neither, the document symbol is drawn.
                QString name = anyNode && anyNode->icon && !anyNode->icon->isEmpty() ? *anyNode->icon
                                                                                       : stringAttr(m_attrs, "icon");
                if (name.isEmpty()) {
                    icon = [c = colours.secondary](QPainter& p, const QRectF& r) {
                        Symbols::draw(p, r, QStringLiteral("doc.text"), c, 15.4);
                    };
                } else {
                    Node page;
                    page.kind = NodeKind::page;
                    page.icon = name;
                    // Rendered once here and kept by the painter function, so a repaint just draws
                    // the finished image, centred at its own size.
                    const QImage glyph = MentionAttachment::glyph(page, 17.6);
                    icon = [glyph](QPainter& p, const QRectF& r) {
                        const QSizeF s = glyph.deviceIndependentSize();
                        p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2,
                                           s.width(), s.height()),
                                    glyph);
                    };
                }
            } else {
                // An unknown item has no type of its own, which leaves mimeType() just the label
                // to work from.
                const QString mime = mimeType(label(), anyNode ? anyNode->mime : std::nullopt);
                icon = [mime, title = label()](QPainter& p, const QRectF& r) {
                    const QRectF box(r.center().x() - 8.8, r.center().y() - 8.8, 17.6, 17.6);
                    paintFileGlyph(p, box, mime, title, 17.6, themeSecondary, false);
                };
            }
            auto* title = new EmbedTitle(icon, label(), colours.text, header);
            // With nothing to open, the title is disabled and the open buttons are left out.
            if (node) {
                title->setAccessibleDescription(QStringLiteral("Opens it beside"));
                connect(title, &QAbstractButton::clicked, this, [this, n = *node] {
                    if (m_follow) m_follow(n, true);
                });
                // layoutChildren() finds the pill by this object name; under another name it would
                // be neither placed nor given room beside the title.
                makeControls(*node, header)->setObjectName(QStringLiteral("embedControls"));
            } else {
                title->setEnabled(false);
            }
            m_header = header;
        }
        m_overlay = new EmbedFrame(this, this);
        // Qt keeps a child added to a visible parent hidden until it is shown, so a rebuild of a
        // card on screen needs this.
        for (QWidget* w : {m_body.data(), m_veil.data(), m_header.data(), m_overlay.data()})
            if (w) w->show();
        // The frame has to stay on top, or the body would cover the rounded corners, the edge and
        // the selection tint.
        if (m_overlay) m_overlay->raise();
    } else if (m_pageBody) {
        // With its children unchanged, the page body still needs the new width, as its editor is
        // laid out by that number and not by the widget's size.
        m_pageBody->set(m_width, !m_measured || *m_measured > EmbedMeasure::largest + 0.5);
    }
    setAccessibleName(label());
    layoutChildren();
    reportHeight();
    update();
}

void EmbedCard::layoutChildren() {
    const int w = int(std::ceil(m_width));
    const int h = int(std::ceil(cardHeight()));
    resize(w, h);
    if (m_body) m_body->setGeometry(0, 0, w, h);
    // A website's picture is sized by hand, so it has to follow a new card width here.
    if (auto* scroll = qobject_cast<QScrollArea*>(m_body.data()))
        if (auto* shot = dynamic_cast<ShotView*>(scroll->widget())) shot->fit(m_width);
    if (m_veil) m_veil->setGeometry(0, 0, w, m_veil->height());
    if (m_header) {
        m_header->setGeometry(0, 0, w, int(std::ceil(headerHeight)));
        QWidget* controls = m_header->findChild<QWidget*>(QStringLiteral("embedControls"));
        const QSize pill = controls ? controls->sizeHint() : QSize(0, 0);
        // Works from the right edge inwards. In a card 700 wide with a pill of 84, the pill starts
        // at 609, the title's limit moves to 600.6 and 583 remain for the title, which takes less
        // if its label is short.
        double right = w - 6.6;
        if (controls) {
            controls->setGeometry(int(std::lround(right - pill.width())),
                                  int(std::lround((headerHeight - pill.height()) / 2)), pill.width(), pill.height());
            right -= pill.width() + 8.8;
        }
        if (auto* title = m_header->findChild<EmbedTitle*>()) {
            const double room = std::max(right - 17.6, 0.0);
            title->setGeometry(int(std::lround(17.6)), 0, int(std::min(room, title->naturalWidth())),
                               int(std::ceil(headerHeight)));
        }
    }
    if (m_overlay) m_overlay->setGeometry(0, 0, w, h);
}

void EmbedCard::reportHeight() {
    const double h = cardHeight();
    if (m_reported && *m_reported == h) return;
    // Stored before the callback runs: if the owner answers with a call that leads back here at
    // the same height, it ends at the check above.
    m_reported = h;
    if (m_onHeight) m_onHeight(h);
}

void EmbedCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A full card is white under its body, glass or not; the palette's ground is used by the
    // header-only form, which has no body.
    p.fillPath(cardShape(rect()), m_headerOnly ? palette(m_glass).ground : QColor(Qt::white));
}

void EmbedCard::resizeEvent(QResizeEvent*) {
    // Covers a resize that does not come from layoutChildren(), so the frame still matches the
    // card's edge.
    if (m_overlay) m_overlay->setGeometry(rect());
}

} // namespace corbelia
