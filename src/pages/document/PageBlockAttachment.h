#pragma once

#include "pages/document/AttributedText.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corbelia {

class BlockHost;
class Library;
class PageTable;
class PageTextView;
class RemotePicture;

// A picture a block shows: the decoded image and its size in points (the
// full picture's pixel size, also when the image was decoded smaller).
struct BlockPicture {
    QImage image;
    QSizeF size;
};

// The attachment of a table, picture or embed block, alone on its paragraph
// in page text. It carries the block's node unchanged, knows its kind,
// answers its height for a width, decodes its picture and makes the view
// that shows it; a table being edited in its grid also holds its live table.
// Made on any thread (the page loader reads pages in the background); used
// on the main thread after that. The parts that make and size views are
// built with the page editor (PageBlockAttachment+Views.cpp).
class PageBlockAttachment : public TextAttachment, public std::enable_shared_from_this<PageBlockAttachment> {
public:
    enum class Kind { table, image, embed };

    // None for a node without a type or of any other type.
    static std::shared_ptr<PageBlockAttachment> make(const QJsonObject& node);

    const QJsonObject& node() const { return m_node; }
    Kind kind() const { return m_kind; }
    const std::shared_ptr<PageTable>& live() const { return m_live; }
    // The live table of a table block, made on first use; none for the others.
    PageTable* table();

    // The live table's JSON when it has unsaved grid edits; else none.
    std::optional<QString> editedTableJSON() const;
    // The live table's node when it has unsaved edits, else the node as read.
    QJsonObject currentNode() const;

    std::optional<QString> src() const;
    std::optional<QString> embedID() const;

    // The data-URL picture, else the arrived download.
    std::optional<BlockPicture> picture();
    // The picture decoded ahead, else picture(): what the view shows.
    std::optional<BlockPicture> shownPicture();
    const std::shared_ptr<RemotePicture>& remote();

    // The bytes of a data URL: "data:…;base64," and Base64 text (characters
    // outside the alphabet skipped); none for anything else.
    static std::optional<QByteArray> dataURLBytes(const QString& source);
    // The bytes and MIME type of a node's data-URL source ("image/png" when
    // the URL names no type).
    static std::optional<std::pair<QByteArray, QString>> pictureData(const QJsonObject& node);
    // Decodes picture bytes within the decoding limits; none when they are
    // no picture or too large.
    static std::optional<BlockPicture> pictureFromData(const QByteArray& bytes);
    // Decoded at most `longest` pixels on the longer side, sized as the full picture.
    static std::optional<BlockPicture> openedAhead(const QByteArray& bytes, int longest = 2560);
    static constexpr qint64 maxPixels = 50'000'000;

    // --- With a view (built with the page editor) ---
    PageTextView* host() const;
    // The library an embed card and its height estimate read: that of the
    // host view's items; none without a host or a library behind it.
    Library* library() const;
    void attach(PageTextView* view);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool headerOnly() const;
    double height(double width);
    // The block's view for a width; `reuse` is a view made before for this
    // block, updated in place (keeping its state) when it is of the same kind.
    QWidget* blockView(double width, QWidget* reuse = nullptr);
    BlockHost* embedHostView(double width);
    void awaitPicture();
    void embedFitChanged(double height);
    void enlarge();
    // Writes a drawing back into the block as one undoable "Sketch" step.
    bool saveSketch(const QByteArray& bytes, const QString& mime, PageTextView* view);
    // Shows a picture large, with the edit when it may be drawn on; set by
    // the window (the picture sheet).
    struct PictureShow {
        QImage picture;
        std::optional<QByteArray> data;
        QString mime;
        std::function<void(const QByteArray& data, const QString& mime)> save;
    };
    static std::function<void(const PictureShow&)>& showPicture();

    // View state, read and written by the block views of the page editor.
    QPointer<QObject> shown; // the view showing the block
    double shownWidth = 0;
    bool arriving = false;
    std::optional<double> embedFit;
    double embedLaidOut = 0;
    bool embedRelayout = false;
    QHash<double, double>& heights() { return m_heights; }

private:
    PageBlockAttachment(QJsonObject node, Kind kind) : m_node(std::move(node)), m_kind(kind) {}
    void refreshShown();
    void configureTable(PageTextView& view);
    void highlight(QWidget* view) const;

    QJsonObject m_node;
    Kind m_kind;
    QHash<double, double> m_heights;
    std::shared_ptr<PageTable> m_live;
    QPointer<QObject> m_host;
    std::optional<std::optional<BlockPicture>> m_stored;
    std::optional<std::shared_ptr<RemotePicture>> m_remote;
    std::optional<BlockPicture> m_opened;
    bool m_awaiting = false;
    bool m_selected = false;
    QPointer<QObject> m_embedHost; // a BlockHost
};

} // namespace corbelia
