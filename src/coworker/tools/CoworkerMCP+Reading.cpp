#include "coworker/tools/CoworkerMCP.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "coworker/engine/SearchText.h"
#include "coworker/tools/ToolDocuments.h"
#include "coworker/tools/ToolPictures.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/MimeTypes.h"
#include "platform/PlatformWords.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <climits>
#include <cmath>

namespace corbelia {

namespace {

QString isoDate(const Date& date)
{
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.seconds)), Qt::UTC).toString(Qt::ISODate);
}

QString lineStart(const Node& node)
{
    return QStringLiteral("- [") + toText(node.kind) + QStringLiteral("] ") + node.title + QStringLiteral(" (id: ") + node.id;
}

std::optional<QString> firstText(const Library& library, const QString& sql, const QString& id)
{
    if (!library.db()) return std::nullopt;
    try {
        const auto rows = library.db()->query<std::optional<QString>>(sql, {id}, [](SQLite::Statement& s) { return s.text(0); });
        if (!rows.empty()) return rows.front();
    } catch (const SQLite::Failure&) {
    }
    return std::nullopt;
}

// The words the search index keeps of an item; a zip container stored as
// text counts as none.
QString indexText(const Library& library, const QString& id)
{
    const QString text =
        firstText(library, QStringLiteral("SELECT text FROM node_text WHERE node_id = ?"), id).value_or(QString());
    return text.startsWith(QLatin1String("PK")) ? QString() : text;
}

bool isTextLike(const QString& mime, const QString& extension)
{
    static const QStringList extensions = {QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("md"),
                                           QStringLiteral("txt"), QStringLiteral("json"), QStringLiteral("xml")};
    return mime.startsWith(QLatin1String("text/")) || mime == QLatin1String("application/json") ||
           mime == QLatin1String("application/xml") || extensions.contains(extension);
}

QString pageNoun(const QString& extension)
{
    return extension == QLatin1String("pptx") ? QStringLiteral("slide") : QStringLiteral("page");
}

QString pageRange(const QString& noun, qint64 from, qint64 to)
{
    if (from < to) return noun + QStringLiteral("s ") + QString::number(from) + QStringLiteral("–") + QString::number(to);
    return noun + u' ' + QString::number(from);
}

// The part of a page `look` shows close up, as fractions from its top left;
// none for the whole page.
std::optional<QRectF> zoomRect(const QJsonValue& value)
{
    QList<double> numbers;
    for (const QJsonValue& item : value.toArray())
        if (item.isDouble()) numbers << item.toDouble();
    if (numbers.size() != 4) return std::nullopt;
    const auto atLeast = [](double v, double least) { return std::isnan(v) || v < least ? least : v; };
    const double x = std::min(atLeast(numbers[0], 0), 0.95);
    const double y = std::min(atLeast(numbers[1], 0), 0.95);
    const double width = std::min(atLeast(numbers[2], 0.05), 1 - x);
    const double height = std::min(atLeast(numbers[3], 0.05), 1 - y);
    if (width >= 0.99 && height >= 0.99) return std::nullopt;
    return QRectF(x, y, width, height);
}

QString closeUpText(const std::optional<QRectF>& zoom)
{
    if (!zoom) return {};
    const auto percent = [](double v) { return QString::number(qint64(v * 100)); };
    return QStringLiteral(" (the part from ") + percent(zoom->x()) + QStringLiteral("% across and ") + percent(zoom->y()) +
           QStringLiteral("% down, ") + percent(zoom->width()) + QStringLiteral("% by ") + percent(zoom->height()) +
           QStringLiteral("% of it, close up)");
}

// The part of a picture, at most 1568 pixels on its longer side; the whole
// picture when the cut fails.
QImage cropped(const QImage& picture, const std::optional<QRectF>& zoom)
{
    if (!zoom || picture.isNull()) return picture;
    const QRect part = QRectF(zoom->x() * picture.width(), zoom->y() * picture.height(), zoom->width() * picture.width(),
                              zoom->height() * picture.height()).toAlignedRect().intersected(picture.rect());
    if (part.isEmpty()) return picture;
    QImage cut = picture.copy(part);
    const int longest = std::max(cut.width(), cut.height());
    if (longest > ToolPictures::longestSide)
        cut = cut.scaled(cut.size() * ToolPictures::longestSide / longest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return cut;
}

} // namespace

QString CoworkerMCP::itemLine(const Node& node) const
{
    QString line = lineStart(node) + u')';
    if (node.kind == NodeKind::folder)
        line += QStringLiteral(" · ") + QString::number(m_library.childCount(node.id)) + QStringLiteral(" items");
    return line;
}

QString CoworkerMCP::recentLine(const Node& node) const
{
    return lineStart(node) + QStringLiteral(") · in ") + SearchText::place(m_library, node) + QStringLiteral(" · ") +
           isoDate(node.updatedAt);
}

QString CoworkerMCP::trashLine(const Node& node) const
{
    return lineStart(node) + QStringLiteral(") · trashed ") + (node.deletedAt ? isoDate(*node.deletedAt) : QString());
}

QString CoworkerMCP::headingsList(const QString& markdown)
{
    QStringList entries;
    qsizetype used = 0;
    qsizetype offset = 0;
    bool inCode = false;
    for (const QString& line : markdown.split(u'\n')) {
        if (line.startsWith(QLatin1String("```"))) inCode = !inCode;
        if (line.startsWith(u'#') && !inCode) {
            const QString shown = line.size() >= 101 ? line.left(99) + QStringLiteral("…") : line;
            const QString entry = shown + QStringLiteral(" (offset ") + QString::number(offset) + u')';
            if (used + entry.size() + 1 <= 1999) {
                entries << entry;
                used += entry.size() + 1;
            }
        }
        offset += line.size() + 1;
    }
    if (entries.size() < 2) return {};
    return QStringLiteral("Its headings (read with an offset to go straight to one):\n") + entries.join(u'\n') +
           QStringLiteral("\n\n");
}

bool CoworkerMCP::addPicture(const QImage& picture, const QString& label)
{
    // Every picture is counted at no more than 1.15 megapixels: 1600 tokens at most.
    const int cost = 1600;
    if (m_pictureRoom < cost && m_picturesShown > 0) return false;
    const std::optional<QJsonObject> item = ToolPictures::imageContent(picture);
    if (!item) return false;
    m_pictures.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), label}});
    m_pictures.append(*item);
    m_pictureRoom -= cost;
    ++m_picturesShown;
    return true;
}

QString CoworkerMCP::extractedText(const Node& node, const QString& path, const QString& mime)
{
    if (const auto cached = m_extracted.constFind(node.id); cached != m_extracted.constEnd()) return *cached;
    QString text;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (!mime.startsWith(QLatin1String("image/")) && isTextLike(mime, extension)) {
        QFile file(path);
        // The reply holds 38,000 characters; more than a few megabytes is never read.
        if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.read(8 * 1024 * 1024));
    }
    text = text.trimmed();
    m_extracted.insert(node.id, text);
    return text;
}

QString CoworkerMCP::read(const QJsonObject& arguments)
{
    const QStringList ids = idsArgument(arguments, QStringLiteral("ids"));
    const qint64 offset = integerArgument(arguments, QStringLiteral("offset")).value_or(0);
    const qint64 budget = 36000 / std::max<qsizetype>(1, ids.size()) - 400;
    QStringList texts;
    for (const QString& id : ids) texts << readItem(id, offset, budget, ids.size());
    return texts.join(QStringLiteral("\n\n"));
}

QString CoworkerMCP::readItem(const QString& id, qint64 offset, qint64 budget, qsizetype idCount)
{
    const Node node = liveNode(id);
    bool pictureURL = false;
    QString body;
    switch (node.kind) {
    case NodeKind::folder: {
        QStringList lines;
        for (const Node& child : m_library.children(node.id)) lines << itemLine(child);
        body = lines.isEmpty() ? QStringLiteral("(empty)") : lines.join(u'\n');
        break;
    }
    case NodeKind::page:
        body = CoworkerPrompt::pageMarkdown(m_library.pageDoc(node.id));
        break;
    case NodeKind::link: {
        const QString notes = m_library.notesText(node.id, true).value_or(QString());
        QString text;
        if (m_library.db()) {
            try {
                const auto rows = m_library.db()->query<std::pair<std::optional<QString>, std::optional<QString>>>(
                    QStringLiteral("SELECT excerpt, readable FROM links WHERE node_id = ?"), {node.id},
                    [](SQLite::Statement& s) { return std::make_pair(s.text(0), s.text(1)); });
                if (!rows.empty()) {
                    const auto& [excerpt, readable] = rows.front();
                    text = readable && !readable->isEmpty() ? *readable : excerpt.value_or(QString());
                }
            } catch (const SQLite::Failure&) {
            }
        }
        body = QStringLiteral("URL: ") + (node.url ? *node.url : QString()) + QStringLiteral("\nNotes: ") +
               (notes.isEmpty() ? QStringLiteral("(none yet)") : notes) + QStringLiteral("\n\n") + text;
        break;
    }
    case NodeKind::file:
        body = bodyOf(node);
        pictureURL = !node.isImage() && m_library.url(node).has_value();
        break;
    }

    const qint64 total = CoworkerPrompt::characterCount(body);
    const qint64 start = std::min(std::max<qint64>(offset, 0), total);
    QString headings;
    if (node.kind == NodeKind::page && start == 0 && total > budget) headings = headingsList(body);
    const qint64 room = std::max(budget - qint64(headings.size()), budget / 2);
    const qint64 end = start + room;
    const qint64 stop = std::min(end, total);
    // Offsets count characters as the person sees them; most texts have one unit each.
    QString part = total == body.size() ? body.mid(start, stop - start) : [&] {
        QString out;
        qint64 index = 0;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, body);
        qsizetype from = 0;
        for (qsizetype at = finder.toNextBoundary(); at >= 0 && index < stop; at = finder.toNextBoundary(), ++index) {
            if (index >= start) out += QStringView(body).mid(from, at - from);
            from = at;
        }
        return out;
    }();
    if (part.trimmed().isEmpty())
        part = QStringLiteral("(No words in it to read") +
               (pictureURL ? QStringLiteral(", and nothing to show of it") : QString()) + QStringLiteral(".)");
    if (end < total) {
        const QString instruction = idCount < 2 ? QStringLiteral("read again with offset ") + QString::number(stop)
                                                : QStringLiteral("read again with ids [") + node.id +
                                                      QStringLiteral("] and offset ") + QString::number(stop);
        std::optional<int> stopPage;
        if (node.kind == NodeKind::file) stopPage = CoworkerPrompt::lastPageNumber(part);
        part += QStringLiteral("\n\n(… ") + QString::number(total - stop) + QStringLiteral(" more characters");
        if (stopPage) part += QStringLiteral(", this part stopping in page ") + QString::number(*stopPage);
        part += QStringLiteral(": ") + instruction;
        if (stopPage) part += QStringLiteral(", or read_pages from page ") + QString::number(*stopPage);
        part += u')';
    }
    return QStringLiteral("# ") + label(node) + QStringLiteral(" (id: ") + node.id + QStringLiteral(") · in ") +
           SearchText::place(m_library, node) + u'\n' + headings + part;
}

QString CoworkerMCP::bodyOf(const Node& node)
{
    const QString index = indexText(m_library, node.id);
    const QString mime = mimeType(node.path ? *node.path : node.title, node.mime);
    const bool picture = mime.startsWith(QLatin1String("image/"));
    const std::optional<QString> path = m_library.url(node);
    if (!path || !QFileInfo::exists(*path))
        return index.isEmpty() ? platformWords(QStringLiteral("(Its file isn't on this Mac any more, and the index has no words of it.)"))
                               : index;
    QString words = index.isEmpty() ? extractedText(node, *path, mime) : index;
    if (!picture) return words;
    QString body = words;
    if (const QImage image = ToolPictures::downsampled(*path);
        !image.isNull() && addPicture(image, QStringLiteral("“") + node.title + QStringLiteral("”:"))) {
        body = QStringLiteral("The picture follows.");
        if (!words.isEmpty()) body += platformWords(QStringLiteral("\n\nIts words, read on this Mac:\n")) + words;
    }
    const QString notes = m_library.notesText(node.id, false).value_or(QString());
    if (!notes.isEmpty()) body = QStringLiteral("Notes: ") + notes + QStringLiteral("\n\n") + body;
    return body;
}

QString CoworkerMCP::readPages(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    if (node.kind != NodeKind::file) return readItem(node.id, 0, 35600, 1);
    const qint64 from = std::max<qint64>(integerArgument(arguments, QStringLiteral("from")).value_or(1), 1);
    const qint64 last = std::min(std::max(integerArgument(arguments, QStringLiteral("to")).value_or(from), from), from + 9);
    const QString extension = QFileInfo(node.path ? *node.path : node.title).suffix().toLower();
    const QString noun = pageNoun(extension);
    const int first = int(std::min<qint64>(from, INT_MAX));
    const int through = int(std::min<qint64>(last, INT_MAX));
    std::optional<std::pair<QString, int>> found = CoworkerPrompt::pages(indexText(m_library, node.id), first, through);
    // The index may not reach the pages asked for: a PDF on disk is read for them.
    if ((!found || found->second < through) && extension == QLatin1String("pdf"))
        if (const std::optional<QString> path = m_library.url(node); path && QFileInfo::exists(*path))
            if (const auto read = ToolDocuments::pdfText(*path, first, through); read && (!found || !read->first.isEmpty() || found->first.isEmpty()))
                found = read;
    if (!found) return readItem(node.id, 0, 35600, 1);
    const auto& [words, highest] = *found;
    const qint64 shown = std::min<qint64>(last, highest);
    if (words.isEmpty()) {
        if (highest < from)
            return label(node) + QStringLiteral(" has ") + QString::number(highest) + u' ' + noun +
                   (highest == 1 ? QString() : QStringLiteral("s")) + u'.';
        return label(node) + QStringLiteral(" has no words to read on ") + pageRange(noun, from, shown) +
               QStringLiteral(": look shows ") + (noun == QLatin1String("slide") ? QStringLiteral("a slide") : QStringLiteral("a page")) +
               QStringLiteral(" as it is.");
    }
    const QString body = CoworkerPrompt::cut(words, 36000, 0, [&words, noun](qsizetype kept) {
        if (const std::optional<int> page = CoworkerPrompt::lastPageNumber(words.left(kept)))
            return QStringLiteral("read_pages from ") + noun + u' ' + QString::number(*page) + QStringLiteral(" for the rest");
        return QStringLiteral("read_pages for the rest");
    });
    return QStringLiteral("# ") + label(node) + QStringLiteral(" (id: ") + node.id + QStringLiteral(") · ") +
           pageRange(noun, from, shown) + QStringLiteral(" of ") + QString::number(highest) + u'\n' + body;
}

QString CoworkerMCP::look(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    const qint64 page = std::max<qint64>(integerArgument(arguments, QStringLiteral("page")).value_or(1), 1);
    const QString name = label(node);
    const std::optional<QRectF> zoom = zoomRect(arguments.value(QStringLiteral("zoom")));
    const QString closeUp = closeUpText(zoom);
    const int renderSize = zoom ? int(ToolPictures::longestSide / std::max({0.2, zoom->width(), zoom->height()}))
                                : ToolPictures::longestSide;
    if (node.kind == NodeKind::folder) throw Failure(name + QStringLiteral(" is a folder: list it instead."));
    if (node.kind == NodeKind::page) throw Failure(name + QStringLiteral(" is a page of text: read it instead."));
    const auto show = [this, &zoom](const QImage& picture) {
        const std::optional<QJsonObject> item = ToolPictures::imageContent(cropped(picture, zoom));
        if (item) m_pictures.append(*item);
        return item.has_value();
    };
    if (node.kind == NodeKind::link) {
        const QString shot = m_library.shotURL(node.id);
        if (!QFileInfo::exists(shot)) throw Failure(name + QStringLiteral(" has no picture saved yet: read it instead."));
        if (!show(ToolPictures::downsampled(shot, renderSize))) throw Failure(QStringLiteral("Couldn't show ") + name + u'.');
        return name + QStringLiteral(", screenful 1 of 1") + closeUp + QStringLiteral(", follows.");
    }
    const std::optional<QString> path = m_library.url(node);
    if (!path) throw Failure(name + platformWords(QStringLiteral("'s file isn't on this Mac.")));
    const QString mime = mimeType(node.path ? *node.path : node.title, node.mime);
    const QString extension = QFileInfo(*path).suffix().toLower();
    const bool here = QFileInfo::exists(*path);
    if (mime.startsWith(QLatin1String("image/")) && here) {
        if (!show(ToolPictures::downsampled(*path, renderSize)))
            throw Failure(QStringLiteral("Couldn't open ") + name + QStringLiteral(" as a picture."));
        return name + closeUp + QStringLiteral(" follows.");
    }
    const int wanted = int(std::min<qint64>(page, INT_MAX));
    if (here && extension == QLatin1String("pdf")) {
        const auto drawn = ToolDocuments::pdfPicture(*path, wanted, renderSize);
        if (!drawn || !show(drawn->first)) throw Failure(QStringLiteral("Couldn't draw ") + name + u'.');
        return QStringLiteral("Page ") + QString::number(std::min(wanted, drawn->second)) + QStringLiteral(" of ") +
               QString::number(drawn->second) + QStringLiteral(" of ") + name + closeUp + QStringLiteral(" follows.");
    }
    if (here && extension == QLatin1String("pptx")) {
        if (const auto slide = ToolDocuments::slidePicture(*path, wanted, renderSize)) {
            if (!show(slide->picture)) throw Failure(QStringLiteral("Couldn't draw ") + name + u'.');
            return QStringLiteral("Slide ") + QString::number(slide->number) + QStringLiteral(" of ") +
                   QString::number(slide->count) + QStringLiteral(" of ") + name + closeUp + QStringLiteral(" follows.");
        }
    }
    if (page != 1)
        throw Failure(QStringLiteral("Only the first page of ") + name +
                      QStringLiteral(" can be shown as a picture: read_pages has its words."));
    throw Failure(name + QStringLiteral(" can't be shown as a picture: read it instead."));
}

} // namespace corbelia
