/*
 * Turns a file into text for the index, along with a word that tells how the text was obtained:
 * text, ocr or none. extractText asks readerOf for a reader, chosen by file extension and MIME
 * type, and passes the path to it. Plain files are read here, with a byte limit, then go through
 * cleanText and textOrNone, so an empty outcome becomes none. The special-file check comes before
 * any reader is chosen, because opening a pipe could block the queue.
 */
#include "search/TextExtraction.h"

#include "library/NodeText.h"
#include "search/PdfText.h"
#include "search/PictureText.h"
#include "search/VideoText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {

QString extensionOf(const QString& path)
{
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts a hidden name, not an extension: ".profile" gives nothing, while
    // "a.tar.GZ" gives "gz".
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

bool isTextMime(const QString& mime)
{
    return mime.startsWith(QStringLiteral("text/")) || mime == u"application/json" || mime == u"application/xml" ||
           mime.endsWith(QStringLiteral("+xml")) || mime.endsWith(QStringLiteral("+json")) ||
           mime.contains(QStringLiteral("javascript")) || mime.contains(QStringLiteral("yaml"));
}

} // namespace

bool TextExtraction::isSpecialFile(const QString& path)
{
    struct stat status;
    // stat follows symbolic links, so a link to a pipe counts as a pipe. A path that can't be
    // looked up is not special; the reader chosen for it meets the failure itself.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

const QSet<QString>& TextExtraction::richTextExtensions()
{
    static const QSet<QString> list = {QStringLiteral("doc"), QStringLiteral("rtf"), QStringLiteral("odt"),
                                       QStringLiteral("rtfd"), QStringLiteral("wordml")};
    return list;
}

const QSet<QString>& TextExtraction::movieExtensions()
{
    static const QSet<QString> list = {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov")};
    return list;
}

// The order of the tests decides when several match. An "image/svg+xml" file is read as plain
// text, because isTextMime accepts the "+xml" ending before the picture test is reached. The
// extension "docx" wins over whatever the MIME type says, except for PDF.
TextExtraction::Reader TextExtraction::readerOf(const Indexer::Job& job)
{
    // Whatever its name says, such a file is never read: it would hold the
    // indexer's queue, or a tool call, for good.
    if (!job.regular && isSpecialFile(job.url)) return Reader::none;
    const QString ext = extensionOf(job.url);
    const QString& mime = job.mime;
    if (ext == u"pdf" || mime == u"application/pdf") return Reader::pdf;
    if (ext == u"docx") return Reader::word;
    if (richTextExtensions().contains(ext)) return Reader::rich;
    if (Indexer::sheetExtensions().contains(ext) || mime.contains(QStringLiteral("spreadsheet")) ||
        mime == u"application/vnd.ms-excel")
        return Reader::sheet;
    if (ext == u"pptx") return Reader::slides;
    if (Indexer::textExtensions().contains(ext) || isTextMime(mime)) return Reader::plain;
    if (mime.startsWith(QStringLiteral("image/"))) return Reader::picture;
    // The extension list catches movies whose MIME type doesn't start with "video/".
    if (mime.startsWith(QStringLiteral("video/")) || movieExtensions().contains(ext)) return Reader::video;
    return Reader::none;
}

TextExtraction::Result TextExtraction::extractText(const Indexer::Job& job, bool wasScan)
{
    switch (readerOf(job)) {
    case Reader::pdf: return PdfText::pdfText(job.url, wasScan);
    case Reader::word: return wordText(job.url);
    case Reader::rich: return richText(job.url);
    case Reader::sheet: return sheetText(job.url);
    case Reader::slides: return slideText(job.url);
    case Reader::plain: {
        const std::optional<QString> text = plainFileText(job.url);
        return text ? textOrNone(cleanText(*text)) : Result{QStringLiteral("none"), std::nullopt};
    }
    // A picture is marked ocr whatever its reader returns, whereas a video gets that mark only
    // when text was found.
    case Reader::picture: return {QStringLiteral("ocr"), PictureText::pictureText(job.url)};
    case Reader::video:
        if (std::optional<QString> text = VideoText::videoText(job.url)) return {QStringLiteral("ocr"), *text};
        return {QStringLiteral("none"), std::nullopt};
    case Reader::none: break;
    }
    return {QStringLiteral("none"), std::nullopt};
}

TextExtraction::Result TextExtraction::textOrNone(const QString& text)
{
    if (text.isEmpty()) return {QStringLiteral("none"), std::nullopt};
    return {QStringLiteral("text"), text};
}

QString TextExtraction::cleanText(const QString& text)
{
    static const QRegularExpression lineEnds(QStringLiteral("[ \\t]+\\n"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n{3,}"));
    QString out = text;
    // The steps build on each other. Null characters go first, so they can't separate blanks from
    // a line end. Blanks before line ends go next, which leaves blank-looking lines truly empty
    // for the third step: "a \n \n\t\nb" becomes "a\n\n\nb", then "a\n\nb". Trimming before the
    // cut keeps outer white space from using up the character limit.
    out.remove(QChar(0));
    out.replace(lineEnds, QStringLiteral("\n"));
    out.replace(emptyLines, QStringLiteral("\n\n"));
    out = out.trimmed();
    return firstCharacters(out, cleanedCharacters);
}

std::optional<QString> TextExtraction::plainFileText(const QString& path)
{
    // Read plainly: a QFile looks at the file's status twice more, once as
    // it opens and once as it reads, which a pass over many files pays for
    // each one.
    // Without blocking, and only what is still a plain file once open: the
    // file may have been swapped for a pipe since its status was read, and
    // a pipe would hold the indexer's queue for good.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    // Asks about the open descriptor rather than the path, so the answer holds for the very file
    // that is read below.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(textFileBytes, Qt::Uninitialized);
    qint64 got = 0;
    // One read may return fewer bytes than asked for, so it repeats until the end of the file or
    // the limit. Text past the limit is left out without an error.
    while (got < textFileBytes) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(textFileBytes - got));
        // A signal interrupted the call before any byte came, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    // The rest of the buffer was never initialized and must not reach the decoders.
    bytes.truncate(got);
    const bool little = bytes.startsWith("\xFF\xFE");
    if (little || bytes.startsWith("\xFE\xFF")) {
        // The limit can cut a two-byte unit in half, and a decoding error below refuses the whole
        // file. Of 7 bytes 6 stay: the byte order mark and two units.
        if (bytes.size() % 2) bytes.chop(1);
        QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes.mid(2));
        if (decoder.hasError()) return std::nullopt;
        return text;
    }
    // Invalid and cut sequences become U+FFFD.
    return QString::fromUtf8(bytes);
}

// Works on its own copy of the cells, which it trims and quotes. Empty cells at the end are
// dropped but inner ones keep their place: a, empty, b, empty gives "a,,b".
QString TextExtraction::csvLine(QStringList cells)
{
    while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    for (QString& cell : cells) {
        if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\r') || cell.contains(u'\n')) {
            // Inner quotes are doubled before the outer ones are added, or those would be doubled
            // as well: 5" pipe becomes "5"" pipe".
            cell.replace(u'"', QStringLiteral("\"\""));
            cell = u'"' + cell + u'"';
        }
    }
    return cells.join(u',');
}

} // namespace corbelia
