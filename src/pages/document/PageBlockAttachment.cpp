/*
 * Turns a table, image or embed node into an attachment and answers questions about its data and
 * picture. The node stays as it was read; grid edits live in the PageTable that table() creates,
 * so the methods that report the current content ask that table first. Pictures come from a data
 * URL in the node or else from a shared download, and pass the size checks of openedAhead() when
 * decoded here. Lazily made results are kept in members without a lock, which is why use after
 * make() has to stay on one thread.
 */
#include "pages/document/PageBlockAttachment.h"

#include "pages/document/PageJSON.h"
#include "pages/document/PageTable.h"
#include "pages/document/RemotePicture.h"
#include "platform/JSONWriter.h"
#include "platform/PictureRead.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

namespace corbelia {

namespace {

// Decoding never allocates more than this many megabytes for one picture.
constexpr int allocationLimitMB = 256;

// Without an application object there is no thread to compare with, so the caller counts as being
// on the main thread and make() decodes nothing ahead.
bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

std::shared_ptr<PageBlockAttachment> PageBlockAttachment::make(const QJsonObject& node) {
    const QJsonValue type = node.value(QStringLiteral("type"));
    if (!type.isString()) return nullptr;
    Kind kind;
    if (type.toString() == u"table") kind = Kind::table;
    else if (type.toString() == u"image") kind = Kind::image;
    else if (type.toString() == u"embed") kind = Kind::embed;
    else return nullptr;
    // The constructor is private, so std::make_shared cannot reach it and the pointer is built
    // from new.
    std::shared_ptr<PageBlockAttachment> made(new PageBlockAttachment(node, kind));
    // A page read in the background has its pictures decoded there, small
    // enough to draw.
    if (kind == Kind::image && !onMainThread()) {
        // A source that is no data URL yields no bytes here and is left to remote(). A failed
        // decode leaves m_opened empty, and shownPicture() then falls back to picture().
        if (const std::optional<QString> source = made->src())
            if (const std::optional<QByteArray> bytes = dataURLBytes(*source)) made->m_opened = openedAhead(*bytes);
    }
    return made;
}

PageTable* PageBlockAttachment::table() {
    if (m_kind != Kind::table) return nullptr;
    // Later calls return the same table, so edits made through it are kept. The attachment owns
    // it; the raw pointer is for use while the attachment lives.
    if (!m_live) m_live = std::make_shared<PageTable>(m_node);
    return m_live.get();
}

// None has two meanings: there are no edits, or the edits could not be written. The second case is
// logged.
std::optional<QString> PageBlockAttachment::editedTableJSON() const {
    if (!m_live || !m_live->edited()) return std::nullopt;
    if (std::optional<QString> text = m_live->json()) return text;
    // A row the cached path cannot write is written from the model's node,
    // never from the text stored before the edits.
    if (std::optional<QString> text = JSONWriter::string(m_live->node())) return text;
    qWarning() << "corbelia: an edited table could not be written; the page keeps the table as last stored";
    return std::nullopt;
}

QJsonObject PageBlockAttachment::currentNode() const {
    if (m_live && m_live->edited()) return m_live->node();
    return m_node;
}

std::optional<QString> PageBlockAttachment::src() const {
    const QJsonValue v = PageJSON::attrs(m_node).value(QStringLiteral("src"));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QString> PageBlockAttachment::embedID() const {
    const QJsonValue v = PageJSON::attrs(m_node).value(QStringLiteral("id"));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QByteArray> PageBlockAttachment::dataURLBytes(const QString& source) {
    if (!source.startsWith(u"data:")) return std::nullopt;
    const qsizetype comma = source.indexOf(u',');
    if (comma < 0 || !QStringView(source).left(comma).endsWith(u";base64")) return std::nullopt;
    // The lenient decoder skips characters outside the alphabet.
    const QByteArray bytes = QByteArray::fromBase64(QStringView(source).mid(comma + 1).toLatin1());
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

std::optional<std::pair<QByteArray, QString>> PageBlockAttachment::pictureData(const QJsonObject& node) {
    const QJsonValue v = PageJSON::attrs(node).value(QStringLiteral("src"));
    if (!v.isString()) return std::nullopt;
    const QString source = v.toString();
    const std::optional<QByteArray> bytes = dataURLBytes(source);
    if (!bytes) return std::nullopt;
    // For "data:image/png;base64,AAAA" the comma is at 21, so 16 characters from position 5 give
    // "image/png;base64", and dropping 7 leaves "image/png". dataURLBytes() has already proved
    // that the ";base64" ending is there.
    QString mime = source.mid(5, source.indexOf(u',') - 5);
    mime.chop(7); // ";base64"
    if (mime.isEmpty()) mime = QStringLiteral("image/png");
    return std::pair{*bytes, mime};
}

std::optional<BlockPicture> PageBlockAttachment::pictureFromData(const QByteArray& bytes) {
    return openedAhead(bytes, 0);
}

// A `longest` of 0 turns downscaling off, which is how pictureFromData() gets the full picture.
std::optional<BlockPicture> PageBlockAttachment::openedAhead(const QByteArray& bytes, int longest) {
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMB);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // The header gives the stored size, before the orientation is applied. A quarter turn swaps
    // the sides, so that `size` describes the picture as it is seen.
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    // The header's size is checked before a pixel is decoded.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) return std::nullopt;
    QSize scaled;
    if (longest > 0 && size.isValid() && std::max(size.width(), size.height()) > longest) {
        // With `longest` 2560, a picture seen as 5120 by 2560 becomes 2560 by 1280. If it is
        // stored turned, the target is swapped back to 1280 by 2560 to match the stored
        // orientation.
        scaled = size.scaled(longest, longest, Qt::KeepAspectRatio);
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) scaled.transpose();
    }
    QImage image = PictureRead::scaled(reader, scaled);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // A header without a usable size skipped the check above, so the decoded image supplies the
    // size and the limit is applied to that.
    if (!size.isValid() || size.isEmpty()) size = image.size();
    if (qint64(size.width()) * size.height() > maxPixels) return std::nullopt;
    return BlockPicture{std::move(image), QSizeF(size)};
}

// The outer optional records that the source was looked at, the inner pointer whether there is a
// download. Tables, embeds and data URLs therefore keep a null pointer and are not examined again.
const std::shared_ptr<RemotePicture>& PageBlockAttachment::remote() {
    if (!m_remote) {
        std::shared_ptr<RemotePicture> download;
        if (m_kind == Kind::image)
            if (const std::optional<QString> source = src(); source && !source->startsWith(u"data:"))
                download = RemotePicture::shared(*source);
        m_remote = std::move(download);
    }
    return *m_remote;
}

std::optional<BlockPicture> PageBlockAttachment::picture() {
    // A failed decode is remembered too, so a broken data URL is not decoded at each call. The
    // download's image is asked for afresh, since it may arrive later.
    if (!m_stored) {
        std::optional<BlockPicture> decoded;
        if (m_kind == Kind::image)
            if (const std::optional<QString> source = src())
                if (const std::optional<QByteArray> bytes = dataURLBytes(*source)) decoded = pictureFromData(*bytes);
        m_stored = std::move(decoded);
    }
    if (*m_stored) return *m_stored;
    if (const std::shared_ptr<RemotePicture>& download = remote(); download && download->image())
        return download->image();
    return std::nullopt;
}

std::optional<BlockPicture> PageBlockAttachment::shownPicture() {
    if (m_opened) return m_opened;
    return picture();
}

// One function for the whole program, empty until it is set; the reference serves both for setting
// and for calling it.
std::function<void(const PageBlockAttachment::PictureShow&)>& PageBlockAttachment::showPicture() {
    static std::function<void(const PictureShow&)> show;
    return show;
}

} // namespace corbelia
