/*
 * Builds the text stored for a picture: one descriptive line, then any words recognised in it.
 * pictureText() gets the line from describePicture(), which feeds readFacts() and the file name
 * into describe(), and then adds labels and recognised text from a downsampled copy. Metadata is
 * gathered from several readers in turn, each filling what the earlier ones left empty. A picture
 * that cannot be decoded still gets its descriptive line.
 */
#include "search/PictureText.h"

#include "search/TextRecognition.h"
#include "media/ImageStore.h"
#include "platform/PictureExif.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

namespace corbelia {

namespace {

const QString separator = QStringLiteral(" · ");

QString trimHorizontal(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && horizontal(text.at(start))) ++start;
    while (end > start && horizontal(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// The horizontal density of a PNG, from its pHYs chunk.
std::optional<double> pngDensity(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The density chunk comes before the image data in a PNG, so the start of the file is enough
    // and large pictures are not read whole.
    const QByteArray head = file.read(65536);
    if (!head.startsWith("\x89PNG\r\n\x1a\n")) return std::nullopt;
    qsizetype at = 8;
    while (at + 8 <= head.size()) {
        const quint32 length = qFromBigEndian<quint32>(head.constData() + at);
        const QByteArray type = head.mid(at + 4, 4);
        // Stopping on a length larger than the buffer also keeps the step below from running far
        // out of range on a damaged file.
        if (type == "IDAT" || length > quint32(head.size())) break;
        if (type == "pHYs" && length >= 9 && at + 8 + 9 <= head.size()) {
            const quint32 perUnit = qFromBigEndian<quint32>(head.constData() + at + 8);
            const bool metres = head.at(at + 16) == 1;
            // Without the metre unit, pHYs gives only the pixel aspect ratio, which says nothing
            // about density.
            if (!metres) return std::nullopt;
            // Pixels per metre to pixels per inch: 3780 gives about 96.
            return perUnit * 0.0254;
        }
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. The 13-byte
        // header chunk at 8 thus leads to the next one at 33.
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

} // namespace

PictureText::Facts PictureText::readFacts(const QString& path)
{
    Facts facts;
    int orientation = 0;
    bool readable = false;
    if (const std::optional<PictureExif::Facts> exif = PictureExif::read(path)) {
        readable = true;
        facts.width = exif->width;
        facts.height = exif->height;
        if (exif->orientation) orientation = int(*exif->orientation);
        facts.make = trimHorizontal(exif->make.value_or(QString()));
        facts.model = trimHorizontal(exif->model.value_or(QString()));
        facts.date = exif->dateOriginal ? exif->dateOriginal : exif->dateTime;
        if (const auto x = exif->xResolution) {
            const auto unit = exif->resolutionUnit;
            // Unit 3 is centimetres in EXIF, so 118 becomes about 300 dpi; other or absent units
            // are taken as inches.
            facts.dpi = unit && int(*unit) == 3 ? *x * 2.54 : *x;
        }
    }
    // A picture the metadata reader does not know: the header reader may.
    if (facts.width <= 0 || facts.height <= 0) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid()) {
            facts.width = size.width();
            facts.height = size.height();
            readable = true;
        }
    }
    if (facts.dpi <= 0)
        if (const auto density = pngDensity(path)) facts.dpi = *density;
    // Pictures that carry no density read as 72 dpi, as image readers report them.
    if (facts.dpi <= 0 && readable) facts.dpi = 72;
    // EXIF orientations 5 to 8 include a quarter turn, so 4000×3000 with orientation 6 is reported
    // as 3000×4000, the shape a viewer sees. This runs last so that it also covers a size from the
    // header reader.
    if (orientation > 4) std::swap(facts.width, facts.height);
    return facts;
}

// Leaves only the words a person may have chosen: "IMG_20240131_BeachTrip.jpg" gives "Beach Trip",
// and "Screenshot 2024-01-31 at 10.32.15.png" gives an empty string.
QString PictureText::nameWords(const QString& fileName)
{
    using RE = QRegularExpression;
    static const RE extension(QStringLiteral("\\.[a-z0-9]{2,5}$"), RE::CaseInsensitiveOption);
    static const RE camel(QStringLiteral("([a-z])([A-Z])"));
    static const RE separators(QStringLiteral("[_\\-.+]+"));
    static const RE appWords(
        QStringLiteral("\\b(img|dsc|dscn|pxl|photo|image|screenshot|screen shot|cleanshot|whatsapp image)\\b"),
        RE::CaseInsensitiveOption);
    static const RE numbers(QStringLiteral("\\b\\d{6,}\\b|\\b\\d{4}[ -]?\\d{2}[ -]?\\d{2}\\b|"
                                           "\\b\\d{1,2}[ .:]\\d{2}([ .:]\\d{2})?\\b|\\b(at|am|pm)\\b"),
                            RE::CaseInsensitiveOption);
    static const RE spaces(QStringLiteral("\\s+"));
    QString words = fileName;
    // The extension goes first, because the separator step turns its dot into a space. Separators
    // go before the word and number patterns, because an underscore counts as a word character and
    // would hide the \b boundaries.
    words.replace(extension, QString());
    words.replace(camel, QStringLiteral("\\1 \\2"));
    words.replace(separators, QStringLiteral(" "));
    words.replace(appWords, QStringLiteral(" "));
    words.replace(numbers, QStringLiteral(" "));
    words.replace(spaces, QStringLiteral(" "));
    return trimHorizontal(words);
}

QString PictureText::describe(const Facts& facts, const QString& fileName)
{
    static const QStringList months = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    static const QRegularExpression screenshotName(QStringLiteral("screen ?shot|cleanshot|screen recording"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression apple(QStringLiteral("^apple "), QRegularExpression::CaseInsensitiveOption);

    // Avoids naming the maker twice: "Canon" with "Canon EOS R5" stays "Canon EOS R5", while
    // "Apple" with "iPhone 12" is joined. Trimming makes the result empty when both are missing,
    // which the tests below rely on.
    const QString camera = trimHorizontal(facts.model.toLower().startsWith(facts.make.toLower())
                                              ? facts.model
                                              : facts.make + u' ' + facts.model);
    struct Day {
        qint64 year, month, day;
    };
    std::optional<Day> date;
    if (facts.date) {
        QList<qint64> numbers;
        // EXIF dates look like "2024:01:31 10:00:00"; the first ten characters hold the day.
        for (const QString& piece : facts.date->left(10).split(u':', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 n = piece.toLongLong(&ok);
            if (ok) numbers << n;
        }
        // The month check also keeps the index into months within range; a blank date such as
        // "0000:00:00" is dropped.
        if (numbers.size() == 3 && numbers[1] >= 1 && numbers[1] <= 12 && numbers[2] >= 1 && numbers[2] <= 31)
            date = Day{numbers[0], numbers[1], numbers[2]};
    }
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    bool screenshot = screenshotName.match(fileName).hasMatch();
    // Guesses from shape when the name gives no hint: a 1920×1080 PNG at 72 dpi has a ratio of
    // 1.78 and counts as a screenshot, a 1000×1000 one does not. Requiring a height of at least 1
    // prevents a division by zero.
    if (!screenshot && camera.isEmpty() && ext == u"png" && facts.width >= 900 && facts.height >= 1 && facts.dpi > 0)
        screenshot = facts.dpi >= 144 || double(facts.width) / double(facts.height) > 1.3;

    QStringList parts;
    parts << (!camera.isEmpty() ? QStringLiteral("Photo") : screenshot ? QStringLiteral("Screenshot") : QStringLiteral("Picture"));
    if (const QString words = nameWords(fileName); !words.isEmpty()) parts << words;
    if (date) {
        QString taken = QStringLiteral("taken ") + QString::number(date->day) + u' ' + months[int(date->month - 1)] +
                        u' ' + QString::number(date->year);
        if (!camera.isEmpty()) {
            QString shown = camera;
            shown.replace(apple, QStringLiteral("an "));
            taken += QStringLiteral(" on ") + shown;
        }
        parts << taken;
    } else if (!camera.isEmpty()) {
        parts << QStringLiteral("taken on ") + camera;
    }
    if (facts.width >= 1 && facts.height >= 1) {
        // Sides within ten percent of each other count as square, so 1050×1000 is square and
        // 1200×1000 is landscape.
        const QString shape = facts.width > facts.height * 1.1   ? QStringLiteral("landscape")
                              : facts.height > facts.width * 1.1 ? QStringLiteral("portrait")
                                                                 : QStringLiteral("square");
        parts << QString::number(facts.width) + QStringLiteral("×") + QString::number(facts.height) +
                     QStringLiteral(", ") + shape;
    }
    return parts.join(separator);
}

QString PictureText::describePicture(const QString& path)
{
    return describe(readFacts(path), path.section(u'/', -1));
}

QString PictureText::pictureText(const QString& path)
{
    QString line = describePicture(path);
    std::optional<QString> text;
    if (const std::optional<QImage> picture = ImageStore::downsampledImage(path, recognitionSide)) {
        const TextRecognition::Recognized seen = TextRecognition::recognizeText(*picture, true);
        // Labels must stay on the first line, behind this exact marker: passageText() and
        // MeaningSearch::snippetOf() read from the marker to the line break, and the recognised
        // text starts after it.
        if (!seen.labels.isEmpty()) line += QStringLiteral(" · shows ") + seen.labels.join(QStringLiteral(", "));
        text = seen.text;
    }
    QStringList out;
    if (!line.isEmpty()) out << line;
    if (text && !text->isEmpty()) out << *text;
    return out.join(u'\n');
}

} // namespace corbelia
