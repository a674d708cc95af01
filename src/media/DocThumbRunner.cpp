/*
 * Draws a document's thumbnail by running our own executable on it and decoding the PNG it answers
 * with. The runner holds no state: draw() describes the child in a request and waits on the shared
 * ReaderChildren, and stop() and stopped() act on that same shared object.
 */
#include "media/DocThumbRunner.h"

#include "media/DocThumbnail.h"

#include <QFileInfo>

namespace corbelia {

DocThumbRunner& DocThumbRunner::shared()
{
    // Lives for the process: drawers on worker threads may still ask at its end.
    static DocThumbRunner* runner = new DocThumbRunner;
    return *runner;
}

bool DocThumbRunner::takes(const QString& filePath)
{
    // Only the last suffix counts, in lower case: "Report.PDF" is looked up as "pdf".
    return DocThumbnail::documentThumbnailKinds().contains(QFileInfo(filePath).suffix().toLower());
}

QStringList DocThumbRunner::arguments(const QString& filePath, const QString& out)
{
    // Absolute, so that no file name is ever read as one of our options.
    return {QStringLiteral("--doc-thumb"), QFileInfo(filePath).absoluteFilePath(), QFileInfo(out).absoluteFilePath()};
}

DocThumbRunner::Result DocThumbRunner::draw(const QString& filePath)
{
    if (!takes(filePath)) return {};
    ReaderChildren::Request request;
    request.program = ReaderChildren::ownProgram();
    request.arguments = [filePath](const QString& out) { return arguments(filePath, out); };
    request.file = filePath;
    request.outName = QStringLiteral("thumbnail.png");
    request.refusal = "no thumbnail";
    request.topic = QStringLiteral("thumbnails");
    request.verb = QStringLiteral("drawing");
    request.worker = QStringLiteral("drawer");
    ReaderChildren::Result drawn = ReaderChildren::shared().run(request);
    // An outcome other than drawn is passed on as it is, so the caller can tell the reasons apart.
    if (drawn.outcome != Outcome::drawn) return {drawn.outcome, {}};
    QImage picture = QImage::fromData(drawn.answer, "PNG");
    // An answer that does not decode as PNG reads as none, like a file of a kind not taken.
    if (picture.isNull()) return {};
    return {Outcome::drawn, std::move(picture)};
}

void DocThumbRunner::stop()
{
    ReaderChildren::shared().stop();
}

bool DocThumbRunner::stopped()
{
    return ReaderChildren::shared().stopped();
}

} // namespace corbelia
