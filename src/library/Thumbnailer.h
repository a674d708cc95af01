#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace corbelia {

// The application's own thumbnailer: thumbnails made as JPEG files, pictures
// through the picture store's reader and PDFs through poppler. Needs no
// display, so the library and its tests use it headless. Callable on any
// thread; the makers block and belong on background queues.
class Thumbnailer {
public:
    Thumbnailer() = delete;

    // The largest thumbnail: 512 × 660 points at a scale of 2.
    static constexpr int maxWidth = 1024;
    static constexpr int maxHeight = 1320;
    // The width documents are rendered at.
    static constexpr int documentWidth = 1040;
    static constexpr int documentHeight = 1300;

    // The marker beside a thumbnail that says none can be made: the
    // thumbnail's path with ".none" in place of its extension.
    static QString noneMarkerURL(const QString& thumb);

    // Makes a thumbnail of any file it can read and writes it to `target` as
    // JPEG; false when it cannot.
    static bool thumbnail(const QString& source, const QString& target);
    // Document kinds with thumbnails of their own ("pdf"; the Office kinds
    // come with their readers), by lower-cased extension.
    static bool isDocumentKind(const QString& extension);
    // A document's thumbnail page (through the document readers when they
    // are registered, else PDFs only); a null image when there is none.
    static QImage documentThumbnail(const QString& path);
    // A PDF's first page on a 1040 × 1300 white page: as wide as the page,
    // top-aligned, cut below when it is taller. Null for a locked PDF.
    static QImage pdfPageThumbnail(const QString& path);
    // A picture as JPEG with an EXIF user comment naming the application,
    // and the same written straight to a file.
    static std::optional<QByteArray> thumbnailJPEG(const QImage& image);
    static bool writeThumbnailJPEG(const QImage& image, const QString& path);
};

} // namespace corbelia
