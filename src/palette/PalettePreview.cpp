/*
 * Paints the preview card of one library item and gives it a face, a child widget chosen once in
 * the constructor from the item's kind and type. The card itself draws the icon, title, kind and
 * facts, and place() sets the face under them at the height headerHeight() works out, so its sums
 * and the painting must keep the same distances. The faces defined here that show file contents
 * read or decode them on the global thread pool. They hand the result to the main thread through
 * qApp, where a QPointer tells whether the face still exists before its fields are set and it is
 * repainted.
 */
#include "palette/PalettePreview.h"

#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/KeptLines.h"
#include "interface/Theme.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/NodeText.h"
#include "library/ReaderTrials.h"
#include "pages/document/MarkdownBlocks.h"
#include "palette/Palette.h"
#include "palette/PaletteIcons.h"
#include "platform/ByteSize.h"
#include "platform/MimeTypes.h"
#include "platform/PreviewKind.h"
#include "search/RelativeDate.h"
#include "viewers/documents/DocBlockView.h"
#include "viewers/documents/DocFlow.h"
#include "viewers/text/Highlight.h"
#include "media/ImageStore.h"
#include "viewers/pictures/SiteTop.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace corbelia {

namespace {

QString titleOf(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

QString mimeOf(const Node& node)
{
    return mimeType(node.title, std::optional<QString>(node.mime));
}

// A picture decoded for a face, which the person did not open: a file that
// ended the process while it was read is shown as one that does not decode.
std::optional<QImage> facePicture(const QString& path, int longest)
{
    // Kept in a local so that the trial lasts until the decode on the last line has returned. No
    // trial means no picture, and the caller keeps its glyph or icon.
    const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(path);
    if (!trial) return std::nullopt;
    return ImageStore::downsampledImage(path, longest);
}

void paintWash(QPainter& p, const QRectF& area, bool edged)
{
    QPainterPath shape;
    shape.addRoundedRect(area, 15.4, 15.4);
    p.fillPath(shape, Theme::wash());
    if (edged) {
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        p.setBrush(Qt::NoBrush);
        // The stroke is centred on its path, so a 1 wide pen is inset by 0.5 to lie wholly within
        // the area; the other outlines below do the same.
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    }
}

// What stands where no picture of a file can be shown.
void paintGlyph(QPainter& p, const QRectF& area, const Node& node)
{
    // Half of 44 is taken from the centre on both axes: in an area 264 high the glyph spans 110 to
    // 154.
    paintFileGlyph(p, QRectF(area.center() - QPointF(22, 22), QSizeF(44, 44)), mimeOf(node), node.title, 44,
                   Theme::inkFaint(), false);
}

// A face that touches its file only 60 ms after it was made, so that
// results passed over quickly cost nothing.
class DelayedFace : public QWidget {
protected:
    // The constructor can't call start() itself, as the derived face isn't built yet at this
    // point; the timer calls it later from the event loop.
    DelayedFace(Node node, const QString& name, QWidget* parent)
        : QWidget(parent)
        , m_node(std::move(node))
    {
        setObjectName(name);
        QPointer<DelayedFace> self(this);
        // With the face as its context the timer is dropped when the face is deleted within the 60
        // ms, so a start() override may use the members freely.
        QTimer::singleShot(60, this, [self] {
            if (self) self->start();
        });
    }
    // Runs once, on the main thread; slow reading belongs on the thread pool.
    virtual void start() = 0;
    Node m_node;
};

// Any file without a face of its own: its thumbnail, the picture itself,
// else its type glyph.
class FileFace : public DelayedFace {
public:
    explicit FileFace(Node node, QWidget* parent)
        : DelayedFace(std::move(node), QStringLiteral("FileFace"), parent)
    {
    }
    // Called whether or not start() got as far as a request; the token is this face's own, so
    // other faces' requests are not named by it.
    ~FileFace() override { ImageStore::shared().cancelThumbnail(m_token); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // At most 264 high, however tall the widget is; anything below stays unpainted.
        const QRectF area(0, 0, width(), std::min(264.0, double(height())));
        paintWash(p, area, false);
        if (m_picture) {
            QPainterPath shape;
            shape.addRoundedRect(area, 15.4, 15.4);
            p.save();
            p.setClipPath(shape);
            const QSizeF natural(m_picture->size());
            if (m_node.isImage()) {
                // A picture is shown whole: 792 by 396 in an area 396 by 264 becomes 396 by 198,
                // with 33 of wash above and below.
                const QSizeF fit = natural.scaled(area.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(area.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), *m_picture);
            } else {
                // Other files' thumbnails fill the area and keep their top, where a document
                // begins: 600 by 800 in an area 396 by 264 grows to 396 by 528, and the clip hides
                // the lower half.
                const QSizeF fill = natural.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(area.center().x() - fill.width() / 2, area.top(), fill.width(), fill.height()),
                            *m_picture);
            }
            p.restore();
            // Drawn after restore() so that the clip doesn't shave the outline. This painter has
            // no brush set, so the picture isn't filled over.
            p.setPen(QPen(QColor(0, 0, 0, 26), 1));
            p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
            return;
        }
        paintGlyph(p, area, m_node);
    }

private:
    // Tries the sources in order: a thumbnail already on disk, then the picture itself, then a
    // thumbnail made on request. Each early return leaves the type glyph standing.
    void start() override
    {
        Library& library = Library::shared();
        const QString thumb = library.thumbURL(m_node.id);
        const std::optional<QString> url = library.url(m_node);
        // Comes before the checks on the file itself, so a thumbnail is used even when the file
        // has no URL or is dataless.
        if (QFileInfo::exists(thumb)) {
            decode(thumb);
            return;
        }
        if (m_node.isImage()) {
            if (url && !isDataless(*url)) decode(*url);
            return;
        }
        const QString mime = mimeOf(m_node);
        // Types left with their glyph. The last test looks for a part of the name, so
        // application/gzip and application/epub+zip are caught as well as application/zip.
        if (mime.startsWith(u"video/") || mime.startsWith(u"audio/") || mime.contains(u"zip")) return;
        if (!url || !QFileInfo::exists(*url)) return;
        if (ImageStore::shared().hasThumbnail(thumb, url)) return;
        QPointer<FileFace> self(this);
        // The thumbnail is written to `thumb` and then read back by decode(), the same path an
        // existing one takes. When none was made, the glyph stays.
        ImageStore::shared().requestThumbnail(*url, thumb, m_token, [self, thumb](bool made) {
            if (self && made) self->decode(thumb);
        });
    }
    void decode(const QString& path)
    {
        // The worker carries the pointer along but does not look through it; the widget is touched
        // in the inner call alone, on the main thread. A failed decode changes nothing, so the
        // glyph remains.
        QPointer<FileFace> self(this);
        QThreadPool::globalInstance()->start([self, path] {
            std::optional<QImage> picture = facePicture(path, 792);
            QMetaObject::invokeMethod(qApp, [self, picture = std::move(picture)] {
                if (!self || !picture) return;
                self->m_picture = *picture;
                self->update();
            });
        });
    }

    // Names this face's thumbnail request, so that the destructor can withdraw it.
    QUuid m_token = QUuid::createUuid();
    std::optional<QImage> m_picture;
};

// A Markdown file as a miniature white page of its first blocks.
class MarkdownFace : public DelayedFace {
public:
    explicit MarkdownFace(Node node, QWidget* parent)
        : DelayedFace(std::move(node), QStringLiteral("MarkdownFace"), parent)
    {
    }
    // Static because it runs on a worker thread, where the widget's members must not be used. No
    // value means the file could not be read; an empty file still gives a value and is drawn as a
    // blank page.
    static std::optional<std::vector<DocFlow::Row>> read(const QString& path)
    {
        const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(path);
        if (!trial) return std::nullopt;
        const std::optional<QString> text = PreviewHeads::markdown(path);
        if (!text) return std::nullopt;
        return DocFlow::rows(MarkdownBlocks::blocks(*text, QUrl::fromLocalFile(path)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(0, 0, width(), std::min(264.0, double(height())));
        // Three states: a glyph when reading failed, a bare wash while the rows are awaited, and
        // the page once they are here.
        if (m_unread) {
            paintWash(p, area, false);
            paintGlyph(p, area, m_node);
            return;
        }
        if (!m_rows) {
            paintWash(p, area, false);
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(area, 15.4, 15.4);
        p.save();
        p.setClipPath(shape);
        // The page is drawn at this scale and its margins are scaled with it: 64 on the left gives
        // 40.832, 24 at the top gives 15.312, and 64 + 40 for both sides gives the 66.352 taken
        // from the width.
        const double s = 0.638;
        const double w = std::max(area.width() - 66.352, 1.0);
        p.fillRect(area, Qt::white);
        // Laying out blocks is kept out of ordinary repaints: the views are made on the first
        // paint with rows and again when the width changes.
        if (m_views.empty() || m_laidWidth != w) {
            m_views.clear();
            m_laidWidth = w;
            DocStyle style = DocStyle::body();
            style.markdown = true;
            for (const DocFlow::Row& row : *m_rows) {
                DocBlockView::Context context;
                context.style = style;
                // Dividing by the scale gives the blocks their width in full-size units: an area
                // 396 wide leaves 329.648, which is about 516.7 before scaling.
                context.width = w / s;
                context.s = s;
                m_views.emplace_back(row.gap * s, DocBlockView(row.block, context));
                // Tested after the block is added, so up to 41 blocks are kept.
                if (m_views.size() > 40) break;
            }
        }
        double y = 15.312;
        for (const auto& [gap, view] : m_views) {
            y += gap;
            // Blocks starting below the area are skipped. One that starts inside and runs past the
            // end is painted and cut by the clip.
            if (y > area.height()) break;
            view.paint(p, QPointF(40.832, y));
            y += view.height();
        }
        p.restore();
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    }

private:
    void start() override
    {
        const std::optional<QString> url = Library::shared().url(m_node);
        if (!url) {
            m_unread = true;
            update();
            return;
        }
        QPointer<MarkdownFace> self(this);
        const QString path = *url;
        QThreadPool::globalInstance()->start([self, path] {
            auto rows = read(path);
            // Mutable so that the rows can be moved out of the closure; a const closure would copy
            // them.
            QMetaObject::invokeMethod(qApp, [self, rows = std::move(rows)]() mutable {
                if (!self) return;
                if (rows) self->m_rows = std::move(rows);
                else self->m_unread = true;
                self->update();
            });
        });
    }

    std::optional<std::vector<DocFlow::Row>> m_rows;
    bool m_unread = false;
    // The width `m_views` was laid out for. A real width is at least 1, so the initial 0 matches
    // none.
    double m_laidWidth = 0;
    // Each block with the gap above it, already scaled, ready to be added to the y position.
    std::vector<std::pair<double, DocBlockView>> m_views;
};

// The head of a text or code file, coloured by language, fading out.
class TextFace : public QWidget {
public:
    // Reading starts at once here, without the wait of DelayedFace.
    explicit TextFace(Node node, QWidget* parent)
        : QWidget(parent)
        , m_node(std::move(node))
    {
        setObjectName(QStringLiteral("TextPreviewBody"));
        const std::optional<QString> url = Library::shared().url(m_node);
        if (!url) return;
        const auto language = Highlight::language(m_node.title, std::optional<QString>(m_node.mime).value_or(QString()));
        QPointer<TextFace> self(this);
        const QString path = *url;
        QThreadPool::globalInstance()->start([self, path, language] {
            const QString head = PreviewHeads::text(path);
            auto runs = Highlight::attributed(head, language, 60000);
            // The text and its runs are set together, because the runs are positions in exactly
            // this text. A head that could not be read is empty and leaves just the hairline.
            QMetaObject::invokeMethod(qApp, [self, head, runs = std::move(runs)] {
                if (!self) return;
                self->m_text = head;
                self->m_runs = runs;
                self->update();
            });
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 1), Theme::hairline());
        if (m_text.isEmpty()) return;
        // The text goes to a transparent image of its own because the fade works on all that is
        // already painted; drawn straight on the widget, it would fade the background and the
        // hairline too. The image is sized in device pixels and given the ratio, so the drawing
        // below stays in widget units.
        QImage text(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        text.setDevicePixelRatio(devicePixelRatioF());
        text.fill(Qt::transparent);
        {
            QPainter t(&text);
            const QFont font = monoFont(false, false, 12.65);
            const QFontMetricsF metrics(font);
            t.setFont(font);
            // drawText() takes the baseline, so the ascent is added to put the first line's top at
            // 17.6.
            double y = 17.6 + metrics.ascent();
            // The position in `m_text` where the current line starts, needed to compare a
            // character with the runs. In "ab\ncd" the second line starts at 3: two characters and
            // the line break that split() removed.
            qsizetype at = 0;
            for (const QString& line : m_text.split(u'\n')) {
                double x = 22;
                for (qsizetype i = 0; i < line.size(); ++i) {
                    QColor colour = Theme::inkSecondary();
                    // The search doesn't stop at the first match, so where runs overlap the later
                    // one gives the colour.
                    for (const Highlight::Run& run : m_runs)
                        if (at + i >= run.start && at + i < run.start + run.length) colour = Highlight::colour(run.kind);
                    t.setPen(colour);
                    t.drawText(QPointF(x, y), QString(line[i]));
                    x += metrics.horizontalAdvance(line[i]);
                }
                at += line.size() + 1;
                y += metrics.height() + 3.52;
                if (y > height()) break;
            }
            // DestinationIn keeps the painted text and multiplies its opacity by the gradient's.
            // With a height of 200 the text is full down to 160, half there at 180 and gone at
            // 200.
            t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, height());
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(0.8, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            t.fillRect(rect(), fade);
        }
        // The image's painter ended with its block above, so the image is finished before it is
        // drawn.
        p.drawImage(0, 0, text);
    }

private:
    Node m_node;
    QString m_text;
    std::vector<Highlight::Run> m_runs;
};

// The first children of a folder: six, three or none, as many as fit.
class FolderFace : public QWidget {
public:
    // The children are read once, here; a change in the folder shows when a new face is made.
    explicit FolderFace(Node node, QWidget* parent)
        : QWidget(parent)
        , m_node(std::move(node))
        , m_children(Library::shared().children(std::optional<QString>(m_node.id)))
    {
        setObjectName(QStringLiteral("FolderFace"));
        for (const Node& child : m_children) {
            if (m_images.size() >= 6) break;
            const QString thumb = Library::shared().thumbURL(child.id);
            std::optional<QString> source;
            if (child.kind != NodeKind::folder && QFileInfo::exists(thumb)) source = thumb;
            else if (child.isImage()) source = Library::shared().url(child);
            // An entry is added for each child taken, with or without a source, so that
            // `m_images[i]` belongs to `m_children[i]`. Skipping the empty ones would put pictures
            // on the wrong tiles.
            m_images.append(std::nullopt);
            if (!source) continue;
            const int index = static_cast<int>(m_images.size() - 1);
            QPointer<FolderFace> self(this);
            const QString path = *source;
            QThreadPool::globalInstance()->start([self, path, index] {
                std::optional<QImage> picture = facePicture(path, 260);
                QMetaObject::invokeMethod(qApp, [self, picture = std::move(picture), index] {
                    if (!self || !picture) return;
                    // The index stays valid because the list keeps its size after the constructor,
                    // and this call can't run before the constructor has returned to the event
                    // loop.
                    self->m_images[index] = *picture;
                    self->update();
                });
            });
        }
    }
    // The number of tiles there is room for, which may exceed the number of children. At a width
    // of 352 a tile is about 91 high and a cell 115.7. Two rows then need about 244.6, or 275.8
    // with the line counting the rest; one row needs 115.7, or 146.9 with that line.
    int shown() const
    {
        const double cell = tileHeight() + 6.6 + 18;
        const double more = 13.2 + 18;
        if (m_children.size() > 3 && height() >= 2 * cell + 13.2 + (m_children.size() > 6 ? more : 0)) return 6;
        if (height() >= cell + (m_children.size() > 3 ? more : 0)) return 3;
        return 0;
    }

protected:
    // Three tiles share the width left by the two gaps of 8.8 between them.
    double tileWidth() const { return (width() - 2 * 8.8) / 3; }
    double tileHeight() const { return tileWidth() * 67 / 82; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Capped by the children there are, as shown() answers 3 for a folder of one when the
        // height allows.
        const int count = std::min<int>(shown(), static_cast<int>(m_children.size()));
        const double tw = tileWidth(), th = tileHeight();
        double bottom = 0;
        for (int i = 0; i < count; ++i) {
            const Node& child = m_children[i];
            // Column and row come from the remainder and the whole quotient: index 4 is the second
            // tile of the second row. The row step is the tile, 6.6, the 18 high caption and 13.2,
            // the same sums shown() uses to judge the height.
            const QRectF tile((i % 3) * (tw + 8.8), (i / 3) * (th + 6.6 + 18 + 13.2), tw, th);
            QPainterPath shape;
            shape.addRoundedRect(tile, 11, 11);
            p.fillPath(shape, Theme::wash());
            const std::optional<QImage>& picture = i < m_images.size() ? m_images[i] : std::nullopt;
            if (picture) {
                p.save();
                p.setClipPath(shape);
                const QSizeF fill = QSizeF(picture->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
                // Pictures are centred in the tile; thumbnails of other items keep their top and
                // lose what overflows below.
                const double top = child.isImage() ? tile.center().y() - fill.height() / 2 : tile.top();
                p.drawImage(QRectF(tile.center().x() - fill.width() / 2, top, fill.width(), fill.height()), *picture);
                p.restore();
                p.setPen(QPen(QColor(0, 0, 0, 26), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
            } else {
                ItemIcon::paint(p, tile, child, child.kind == NodeKind::folder ? 30 : 24.2, Theme::inkSecondary());
            }
            p.setFont(interFont(13.2, 400));
            p.setPen(Theme::inkSecondary());
            const QRectF caption(tile.left() + 2.2, tile.bottom() + 6.6, tw - 4.4, 18);
            // A file's name is cut in its middle so that its extension stays readable; other
            // titles are cut at the end.
            p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(p.font()).elidedText(titleOf(child),
                                                          child.kind == NodeKind::file ? Qt::ElideMiddle : Qt::ElideRight,
                                                          caption.width()));
            bottom = caption.bottom();
        }
        // Children without a tile, beyond the first six included: with eight children and six
        // tiles the line reads "2 more items". When no tile fits, the line is left out as well.
        const qsizetype rest = m_children.size() - count;
        if (count > 0 && rest > 0) {
            p.setFont(interFont(13.2, 400));
            p.setPen(Theme::inkFaint());
            p.drawText(QRectF(0, bottom + 13.2, width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(rest) + QStringLiteral(" more ") +
                           (rest == 1 ? QStringLiteral("item") : QStringLiteral("items")));
        }
    }

private:
    Node m_node;
    QList<Node> m_children;
    QList<std::optional<QImage>> m_images;
};

QColor inkOn(double)
{
    return Theme::ink();
}

} // namespace

// Reads at most 4096 bytes and keeps 18 lines of up to 120 characters. A file that can't be read
// gives the same empty text as an empty one. All changes to the text are made here, before it is
// coloured, so that the runs fit what is drawn.
QString PreviewHeads::text(const QString& path)
{
    if (isDataless(path)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The byte limit can fall inside a character: two of the three bytes of a euro sign decode to
    // replacement characters, which the next line takes off the end.
    QString text = QString::fromUtf8(file.read(4096));
    while (text.endsWith(QChar(0xFFFD))) text.chop(1);
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    if (lines.size() > 18) lines = lines.mid(0, 18);
    for (QString& line : lines) {
        // Done before the cut to 120, so that the limit counts the spaces a tab turns into.
        line.replace(u'\t', QStringLiteral("  "));
        line = firstCharacters(line, 120);
    }
    return lines.join(u'\n');
}

// Unlike text(), tells a file that can't be read, no value, from an empty one, an empty text;
// MarkdownFace shows a glyph for the first and a page for the second.
std::optional<QString> PreviewHeads::markdown(const QString& path)
{
    if (isDataless(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(8192);
    QString text = QString::fromUtf8(bytes);
    // A file that goes on is cut at its last whole line.
    if (bytes.size() == 8192) {
        // Cutting at a line break also removes a character split by the byte limit. Without any
        // break the text is kept whole, and the loop below takes off the replacement characters.
        const qsizetype cut = text.lastIndexOf(u'\n');
        if (cut >= 0) text.truncate(cut);
    }
    while (text.endsWith(QChar(0xFFFD))) text.chop(1);
    return text;
}

QString PalettePreview::fileKindWord(const QString& mime, const QString& title)
{
    // The namespace has to be spelled out: the bare name would find this method and call it
    // without end.
    return corbelia::fileKindWord(mime, title);
}

// Picks the face and sets how place() treats it: `m_faceName` chooses the layout, `m_faceLeast` is
// the height below which it is hidden and `m_faceSide` its margin left and right.
PalettePreview::PalettePreview(Node node, QString query, std::optional<int> page, std::optional<QString> snippet,
                               QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_query(std::move(query))
    , m_page(page)
    , m_snippet(std::move(snippet))
{
    setObjectName(QStringLiteral("PalettePreview"));
    const QString mime = mimeOf(m_node);
    switch (m_node.kind) {
    case NodeKind::folder:
        m_faceName = QStringLiteral("folder");
        m_face = new FolderFace(m_node, this);
        m_faceSide = 22;
        break;
    case NodeKind::page:
        m_faceName = QStringLiteral("page");
        m_face = new PageBodyPreview(m_node, m_query, this);
        break;
    case NodeKind::link: {
        m_faceName = QStringLiteral("link");
        auto* site = new SiteTop(Library::shared().shotURL(m_node.id), 792, this);
        m_face = site;
        m_faceLeast = 96.8;
        m_faceSide = 22;
        break;
    }
    case NodeKind::file:
        // The order of these tests matters. A PDF with a known page gets its passage before the
        // general file face, and Markdown is tested before text, as the type text/markdown would
        // match there too.
        if (m_page && mime == u"application/pdf") {
            m_faceName = QStringLiteral("passage");
            m_face = new PassageFace(m_node, *m_page, m_snippet, m_query, this);
            m_faceLeast = 61.6;
        } else if (previewKind(m_node.title, std::optional<QString>(m_node.mime)) == PreviewKind::markdown) {
            m_faceName = QStringLiteral("markdown");
            m_face = new MarkdownFace(m_node, this);
            m_faceLeast = 96.8;
            m_faceSide = 22;
        } else if (mime.startsWith(u"text/") || mime.contains(u"json") || mime.contains(u"javascript")) {
            m_faceName = QStringLiteral("text");
            m_face = new TextFace(m_node, this);
        } else {
            m_faceName = QStringLiteral("file");
            m_face = new FileFace(m_node, this);
            m_faceLeast = 96.8;
            m_faceSide = 22;
        }
        break;
    }
    auto* pill = new GlassPill(false, false, this);
    pill->setObjectName(QStringLiteral("PalettePreviewActions"));
    // The buttons' actions hold their own copies of the item and page, so they use nothing of this
    // card when they run.
    const Node held = m_node;
    const std::optional<int> atPage = m_page;
    if (m_node.kind != NodeKind::link)
        pill->addItem(new GlassIconButton(QStringLiteral("sidebar.right"), QStringLiteral("Open beside"), 32, 28, 12.5,
                                          false, QStringLiteral("Ctrl+↵"), TooltipSide::bottom,
                                          [held, atPage] { Palette::shared().openBeside(held, atPage); }));
    pill->addItem(new GlassIconButton(
        QStringLiteral("arrow.up.right"),
        m_page ? QStringLiteral("Open at page ") + QString::number(*m_page) : QStringLiteral("Open"), 32, 28, 12.5,
        false, QStringLiteral("↵"), TooltipSide::bottom, [held, atPage] { Palette::shared().choose(held, atPage); }));
    m_actions = pill;
    // Must come after `m_actions` is set, since place() uses it without a check.
    place();
}

// The page and passage faces take the query; for the others both casts give null and the repaint
// of the title's marks is enough. The face isn't moved, as headerHeight() doesn't depend on the
// query.
void PalettePreview::setQuery(const QString& query)
{
    if (query == m_query) return;
    m_query = query;
    if (auto* page = qobject_cast<PageBodyPreview*>(m_face)) page->setQuery(query);
    else if (auto* passage = qobject_cast<PassageFace*>(m_face)) passage->setQuery(query);
    update();
}

QString PalettePreview::kindLabel() const
{
    const QString dot = QStringLiteral(" · ");
    switch (m_node.kind) {
    case NodeKind::folder: {
        const int count = Library::shared().childCount(m_node.id);
        if (count == 0) return QStringLiteral("Folder · Empty");
        return QStringLiteral("Folder · ") + QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    }
    case NodeKind::page: return QStringLiteral("Page");
    case NodeKind::link: {
        const QUrl url(std::optional<QString>(m_node.url).value_or(QString()));
        QString host = QString::fromUtf8(url.host(QUrl::FullyEncoded).toUtf8());
        if (!url.isValid() || host.isEmpty()) return QStringLiteral("Link");
        if (host.startsWith(u"www.")) host = host.mid(4);
        return QStringLiteral("Link") + dot + host;
    }
    case NodeKind::file: {
        QString word = fileKindWord(std::optional<QString>(m_node.mime).value_or(QString()), m_node.title);
        if (const std::optional<qint64> size = m_node.byteSize) word += dot + formatByteSize(*size);
        return word;
    }
    }
    return {};
}

// The rows in the order they are drawn. headerHeight() and paintEvent() recognise the address by
// its label and give it two lines, so that word must stay the same in all three.
QList<std::pair<QString, QString>> PalettePreview::facts() const
{
    QList<std::pair<QString, QString>> rows;
    const std::optional<QString> url = m_node.url;
    if (m_node.kind == NodeKind::link && url && !url->isEmpty()) rows.append({QStringLiteral("Address"), *url});
    const std::optional<Node> parent = Library::shared().node(std::optional<QString>(m_node.parentID));
    const std::optional<Space> space = Library::shared().space();
    // An item without a parent found in the library is shown as in the space itself, by the
    // space's name or a fixed one.
    rows.append({QStringLiteral("In"), parent ? parent->title : (space ? space->name : QStringLiteral("My Space"))});
    rows.append({m_node.kind == NodeKind::link ? QStringLiteral("Saved") : QStringLiteral("Edited"),
                 relativeDate(m_node.updatedAt, Date::now())});
    if (m_page) rows.append({QStringLiteral("Found on"), QStringLiteral("Page ") + QString::number(*m_page)});
    return rows;
}

// The height above the face: the same steps as in paintEvent(), except that the last fact is
// followed by 17.6 instead of 8.8. A change to a distance there must be made here too.
double PalettePreview::headerHeight() const
{
    Highlighted title{titleOf(m_node), m_query, 17, Theme::ink(), Theme::ink(), std::nullopt, 600};
    const QFontMetricsF metrics(interFont(18.7, 600));
    // Counts 90 less than the width the title is painted in, so the estimate leans towards an
    // extra line; words wrap early and marked parts are wider than this plain measure. On a card
    // 434 wide, a title measuring 500 is divided by 300 and gets two lines.
    const double w = width() - 44 - 90;
    const int lines = std::clamp(static_cast<int>(std::ceil(metrics.horizontalAdvance(titleOf(m_node)) / std::max(1.0, w))), 1, 3);
    const double factRow = QFontMetricsF(interFont(14.3, 400)).height();
    const auto rows = facts();
    double h = 22 + 35.2 + 11 + lines * title.lineBox() + 4.4 + 18 + 17.6 + rows.size() * factRow +
               std::max<qsizetype>(0, rows.size() - 1) * 8.8 + 17.6;
    for (const auto& [label, value] : rows)
        if (label == u"Address") h += factRow; // a long address takes a second line
    return h;
}

void PalettePreview::place()
{
    const QSize hint = m_actions->sizeHint();
    m_actions->setGeometry(static_cast<int>(width() - 22 - hint.width()), 22, hint.width(), hint.height());
    if (!m_face) return;
    const double top = headerHeight();
    // These faces stand clear of the card's lower edge; the others run down to it.
    const double bottom = m_faceName == u"link" || m_faceName == u"markdown" || m_faceName == u"file" ? 22 : 0;
    const double room = height() - top - bottom;
    if (m_faceName == u"text") {
        // toAlignedRect() rounds outwards to whole pixels, so the face covers all of the
        // fractional area.
        m_face->setGeometry(QRectF(0, top + 4.4, width(), std::max(0.0, room - 4.4)).toAlignedRect());
        m_face->show();
        return;
    }
    if (m_faceName == u"link") {
        const double w = width() - 44;
        // A site's picture is at most 1.6 times as wide as high: on a card 444 wide it is 400 by
        // 250, or lower when there is less room.
        const double h = std::min(room, w / 1.6);
        m_face->setVisible(room >= m_faceLeast);
        m_face->setGeometry(QRectF(22, top, w, h).toAlignedRect());
        return;
    }
    m_face->setVisible(room >= m_faceLeast);
    m_face->setGeometry(QRectF(m_faceSide, top, width() - 2 * m_faceSide, std::max(0.0, room)).toAlignedRect());
}

void PalettePreview::resizeEvent(QResizeEvent*)
{
    place();
}

// The rows between the rounded corners, where the card covers its full width: a card 400 by 300
// gives 256 rows from 22. Empty when the card is too small for the 22 radius corners and the
// overlap of the bands painted there.
QRect PalettePreview::opaqueRect() const
{
    return height() > 46 && width() > 44 ? QRect(0, 22, width(), height() - 44) : QRect();
}

void PalettePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    if (!opaqueRect().isEmpty()) {
        // A rounded card's outline laid along its top and bottom bands only,
        // by the same arcs: between them it covers whole rows, filled at once.
        // Each band reaches a point into the rows between, so that where a
        // band's edge falls inside a pixel (at a fractional scale) the two
        // fills overlap there instead of each covering part of it.
        QPainterPath top;
        // Starts at the left end of the corner's arc, at (0, 22); negative sweeps run clockwise,
        // over the top to the right side.
        top.arcMoveTo(0, 0, 44, 44, 180);
        top.arcTo(0, 0, 44, 44, 180, -90);
        top.arcTo(w - 44, 0, 44, 44, 90, -90);
        top.lineTo(w, 23);
        top.lineTo(0, 23);
        top.closeSubpath();
        QPainterPath bottom;
        bottom.arcMoveTo(w - 44, h - 44, 44, 44, 0);
        bottom.arcTo(w - 44, h - 44, 44, 44, 0, -90);
        bottom.arcTo(0, h - 44, 44, 44, 270, -90);
        bottom.lineTo(0, h - 23);
        bottom.lineTo(w, h - 23);
        bottom.closeSubpath();
        p.fillPath(top, Qt::white);
        p.fillPath(bottom, Qt::white);
        p.fillRect(opaqueRect(), Qt::white);
    } else {
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 22, 22);
        p.fillPath(card, Qt::white);
    }
    double y = 22;
    // ItemIcon centres what it draws, so a page without an icon sits in the middle of this square,
    // while the narrower box below puts other icons flush with the text at 22. Both are 35.2 high,
    // which keeps the title in place.
    const QRectF iconBox(22, y, 35.2, 35.2);
    if (m_node.kind == NodeKind::page && !std::optional<QString>(m_node.icon))
        ItemIcon::paint(p, iconBox, m_node, 26.4, Theme::inkSecondary());
    else
        ItemIcon::paint(p, QRectF(22, y, 26.4, 35.2), m_node, 26.4, Theme::inkSecondary());
    y += 35.2 + 11;
    Highlighted title{titleOf(m_node), m_query, 17, Theme::ink(), Theme::ink(), std::nullopt, 600};
    // Moves on by the height really used, so a title shorter than its box leaves no gap.
    y += title.paint(p, QRectF(22, y, width() - 44, 3 * title.lineBox()), 3);
    y += 4.4;
    // The kind and the facts' labels come back on most items, and a value
    // cut to fit its one line is drawn as drawText would: from lines kept.
    p.setFont(interFont(13.2, 400));
    p.setPen(Theme::inkFaint());
    drawKeptLine(p, QRectF(22, y, width() - 44, 18), Qt::AlignLeft | Qt::AlignVCenter, kindLabel());
    y += 18 + 17.6;
    const QFont factFont = interFont(14.3, 400);
    const QFontMetricsF metrics(factFont);
    p.setFont(factFont);
    for (const auto& [label, value] : facts()) {
        p.setPen(Theme::inkFaint());
        drawKeptLine(p, QRectF(22, y, 70.4, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setPen(inkOn(1));
        const bool address = label == u"Address";
        // The value's column starts after the label's 70.4 and a gap of 13.2, together the 83.6
        // taken off here: a card 434 wide leaves 306.4. An address is shortened to two such widths
        // and broken at any character, as it may have no spaces to wrap at.
        const QRectF valueBox(22 + 70.4 + 13.2, y, width() - 44 - 83.6, metrics.height() * (address ? 2 : 1));
        if (address)
            p.drawText(valueBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                       metrics.elidedText(value, Qt::ElideRight, valueBox.width() * 2));
        else
            drawKeptLine(p, valueBox, Qt::AlignLeft | Qt::AlignTop, keptElidedText(factFont, value, valueBox.width()));
        y += valueBox.height() + 8.8;
    }
}

} // namespace corbelia
