/*
 * Turns items into words and pictures for the model. read shares a length budget among its ids;
 * readItem picks the text by kind, cuts the piece at the offset and says how to go on. readPages
 * goes by page, slide or Word picture number, and look shows one page or part of it. Words are
 * returned, while pictures gather in m_pictures. The room for pictures, the time for downloads and
 * the texts already extracted are members, so items read together draw on the same supply. A
 * file's words come from the search index or from the file itself.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "coworker/engine/CloudWait.h"
#include "coworker/engine/CoworkerPrompt+Pictures.h"
#include "coworker/engine/SearchText.h"
#include "coworker/tools/ToolDocuments.h"
#include "coworker/tools/ToolPictures.h"
#include "coworker/tools/ToolSheets.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/NodeText.h"
#include "library/SQLite.h"
#include "media/DocThumbnail.h"
#include "media/ImageStore.h"
#include "search/IndexTextChild.h"
#include "search/WorkspaceIndex.h"
#include "platform/MimeTypes.h"
#include "platform/PictureRead.h"
#include "platform/PlatformWords.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImageReader>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <climits>
#include <cmath>

namespace corbelia {

namespace {

// Floored rather than cast, so that a time before 1970 with a fraction falls in the second it
// belongs to: -0.5 becomes -1, where a cast would give 0. The text is in UTC.
QString isoDate(const Date& date)
{
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.seconds)), Qt::UTC).toString(Qt::ISODate);
}

// Leaves the bracket after the id open; callers close it and add what their own line needs.
QString lineStart(const Node& node)
{
    return QStringLiteral("- [") + toText(node.kind) + QStringLiteral("] ") + node.title + QStringLiteral(" (id: ") + node.id;
}

// Gives the first column of the first row. No database, no row, a null value and a failed query
// all come back as none, so callers simply go on without the text.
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

QString pageNoun(const QString& extension)
{
    return extension == QLatin1String("pptx") ? QStringLiteral("slide") : QStringLiteral("page");
}

QString pageRange(const QString& noun, qint64 from, qint64 to)
{
    // A range that ends where it starts, or before, is named by its first number alone.
    if (from < to) return noun + QStringLiteral("s ") + QString::number(from) + QStringLiteral("–") + QString::number(to);
    return noun + u' ' + QString::number(from);
}

// The part of a page `look` shows close up, as fractions from its top left;
// none for the whole page.
std::optional<QRectF> zoomRect(const QJsonValue& value)
{
    // Entries that aren't numbers are dropped before the count, so three numbers and a word mean
    // the whole page, as does a value that is no array.
    QList<double> numbers;
    for (const QJsonValue& item : value.toArray())
        if (item.isDouble()) numbers << item.toDouble();
    if (numbers.size() != 4) return std::nullopt;
    // NaN is tested for by itself: comparisons with it are false, so a plain max could let it
    // through.
    const auto atLeast = [](double v, double least) { return std::isnan(v) || v < least ? least : v; };
    // The corner stops at 0.95, which leaves room for the least side of 0.05, and a side ends
    // where the page ends: [0.9, 0, 0.5, 0.5] becomes x 0.9, y 0, width 0.1, height 0.5.
    const double x = std::min(atLeast(numbers[0], 0), 0.95);
    const double y = std::min(atLeast(numbers[1], 0), 0.95);
    const double width = std::min(atLeast(numbers[2], 0.05), 1 - x);
    const double height = std::min(atLeast(numbers[3], 0.05), 1 - y);
    // A part that covers 99% or more both ways counts as the whole page.
    if (width >= 0.99 && height >= 0.99) return std::nullopt;
    return QRectF(x, y, width, height);
}

QString closeUpText(const std::optional<QRectF>& zoom)
{
    if (!zoom) return {};
    // Cut down to whole percent, not rounded: 0.125 is given as 12.
    const auto percent = [](double v) { return QString::number(qint64(v * 100)); };
    return QStringLiteral(" (the part from ") + percent(zoom->x()) + QStringLiteral("% across and ") + percent(zoom->y()) +
           QStringLiteral("% down, ") + percent(zoom->width()) + QStringLiteral("% by ") + percent(zoom->height()) +
           QStringLiteral("% of it, close up)");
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

// Lists a page's headings with the offset of each, so that a long page can be entered at any of
// them. Lines inside a code fence are passed over, as a # there is no heading. With fewer than two
// entries there is nothing to choose from, and the list is left out.
QString CoworkerMCP::headingsList(const QString& markdown)
{
    QStringList entries;
    qsizetype used = 0;
    qsizetype offset = 0;
    bool inCode = false;
    for (const QString& line : markdown.split(u'\n')) {
        if (line.startsWith(QLatin1String("```"))) inCode = !inCode;
        if (line.startsWith(u'#') && !inCode) {
            // A heading of up to 100 characters is shown whole; from 101 on it is cut to 99 and an
            // ellipsis.
            const QString shown = characterCount(line) >= 101 ? firstCharacters(line, 99) + QStringLiteral("…") : line;
            const QString entry = shown + QStringLiteral(" (offset ") + QString::number(offset) + u')';
            // The 1 is for the newline. An entry that doesn't fit is passed over but the loop goes
            // on, so a shorter one further down may still be listed.
            if (used + entry.size() + 1 <= 1999) {
                entries << entry;
                used += entry.size() + 1;
            }
        }
        // Added for every line, listed or not; the 1 is the newline that split took away. For the
        // lines “# A”, “text” and “## B” the second heading stands at 4 + 5 = 9.
        offset += line.size() + 1;
    }
    if (entries.size() < 2) return {};
    return QStringLiteral("Its headings (read with an offset to go straight to one):\n") + entries.join(u'\n') +
           QStringLiteral("\n\n");
}

// Adds a label and its picture to m_pictures as a pair and takes the cost from the room left.
// False means that there was no room or that the picture couldn't be turned into content; nothing
// is added or charged then.
bool CoworkerMCP::addPicture(const QImage& picture, const QString& label)
{
    // However small a picture is, it costs at least 1600.
    const int cost = std::max(CoworkerFiles::pictureTokens(picture.size()), 1600);
    // The first picture goes in even if the room is too small for it, so that something can be
    // shown. m_pictureRoom may drop below zero that way, and later pictures are then refused.
    if (m_pictureRoom < cost && m_picturesShown > 0) return false;
    const std::optional<QJsonObject> item = ToolPictures::imageContent(picture);
    if (!item) return false;
    m_pictures.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), label}});
    m_pictures.append(*item);
    m_pictureRoom -= cost;
    ++m_picturesShown;
    return true;
}

CoworkerFiles::AddPicture CoworkerMCP::pictureAdder()
{
    // The function holds this, so it must not outlive the object. Pictures added through it share
    // the room that addPicture keeps.
    return [this](const QImage& picture, const QString& label) { return addPicture(picture, label); };
}

// Takes the time spent out of m_waitLeft, a number of seconds that all downloads share: with 5
// left and 3.2 spent, the next wait gets 1.8. The list that comes back empty means that the file
// is here.
bool CoworkerMCP::waitForDownload(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    // A wait can run slightly over and leave the budget below zero, which is then passed on as 0.
    const bool here = waitForCloudDownload({path}, std::max(m_waitLeft, 0.0)).isEmpty();
    m_waitLeft -= double(clock.nsecsElapsed()) / 1e9;
    return here;
}

QString CoworkerMCP::extractedText(const Node& node, const QString& path, const QString& mime)
{
    // Texts are kept by node id, empty ones included, so a file that gave no words isn't read
    // again while m_extracted holds its entry. Pictures get an empty text here.
    if (const auto cached = m_extracted.constFind(node.id); cached != m_extracted.constEnd()) return *cached;
    QString text;
    // Sheets are read whole (their workbooks, like every outside format, in
    // a child); the index's reader keeps only their first rows.
    if (ToolSheets::isSheet(path))
        text = ToolSheets::sheetText(path);
    else if (!mime.startsWith(QLatin1String("image/")))
        text = IndexTextChild::read(Indexer::Job{node.id, path, mime}, false).result.text.value_or(QString());
    text = text.trimmed();
    m_extracted.insert(node.id, text);
    return text;
}

std::optional<CoworkerFiles::WordText> CoworkerMCP::wordDocument(const QString& id, const QString& path)
{
    if (const auto cached = m_documents.constFind(id); cached != m_documents.constEnd()) return *cached;
    std::optional<CoworkerFiles::WordText> read = CoworkerFiles::docxText(path);
    // Unlike in extractedText, a failed read isn't kept, so the next call tries the file again.
    if (read) m_documents.insert(id, *read);
    return read;
}

// Adds the pictures with the given numbers and returns a note on which ones follow. Numbers start
// at 1, as in the [picture N] markers. One that is out of range or can't be decoded is passed
// over, but the loop ends at the first one addPicture turns down.
QString CoworkerMCP::wordPicturesNote(const Node& node, const QList<int>& numbers, const QList<QByteArray>& pictures)
{
    if (numbers.isEmpty()) return {};
    const qsizetype count = pictures.size();
    QList<int> shown;
    for (int number : numbers) {
        if (number < 1 || number > count) continue;
        QBuffer buffer;
        buffer.setData(pictures.at(number - 1));
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // The size is asked for ahead of the pixels, so a large picture can be read straight at
        // its reduced size, in its own proportions. A picture within the limit is passed an empty
        // size instead.
        const QSize size = reader.size();
        const bool large = size.isValid() && std::max(size.width(), size.height()) > ToolPictures::longestSide;
        const QImage picture = PictureRead::scaled(
            reader, large ? size.scaled(ToolPictures::longestSide, ToolPictures::longestSide, Qt::KeepAspectRatio) : QSize());
        if (picture.isNull()) continue;
        if (!addPicture(picture, QStringLiteral("Picture ") + QString::number(number) + QStringLiteral(" of ") +
                                     QString::number(count) + QStringLiteral(" in “") + node.title + QStringLiteral("”:")))
            break;
        shown << number;
    }
    if (shown.isEmpty())
        return QStringLiteral("(Its pictures can't be shown in this step: read_pages from picture ") +
               QString::number(numbers.first()) + QStringLiteral(" shows them.)");
    const bool one = shown.size() == 1;
    QString note = QStringLiteral("Its picture") + (one ? QString() : QStringLiteral("s")) +
                   (one ? QStringLiteral(" follows") : QStringLiteral(" follow")) +
                   QStringLiteral(", each where its [picture N] line is in the words.");
    QList<int> more;
    // Counted from the last one shown: with 1 to 5 asked for and 1 to 3 shown, 4 and 5 remain, and
    // the note tells of 2 more and of read_pages from 4. One passed over earlier isn't counted.
    for (int number : numbers)
        if (number > shown.last()) more << number;
    if (!more.isEmpty())
        note += u' ' + QString::number(more.size()) + QStringLiteral(" more here aren't shown: read_pages from ") +
                QString::number(more.first()) + QStringLiteral(" shows the next.");
    return note;
}

// Finds the pictures that go with the part of a text being read: in a Word file those whose
// markers stand in the part, in a PDF or pptx the pages the part covers. isFirst and isLast tell
// whether the part holds the start or the end of the text.
QString CoworkerMCP::partPictures(const Node& node, const QString& path, const QString& part, bool isFirst, bool isLast,
                                  const QList<QByteArray>& wordPictures)
{
    if (!wordPictures.isEmpty()) {
        static const QRegularExpression marker(QStringLiteral("\\[picture (\\d+)\\]"));
        QList<int> numbers;
        for (QRegularExpressionMatchIterator it = marker.globalMatch(part); it.hasNext();) {
            bool ok = false;
            const int number = it.next().captured(1).toInt(&ok);
            if (ok) numbers << number;
        }
        return wordPicturesNote(node, numbers, wordPictures);
    }
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != QLatin1String("pdf") && extension != QLatin1String("pptx")) return {};
    const std::optional<int> count = CoworkerFiles::pageCount(path);
    if (!count || *count < 1) return {};
    QHash<int, QString> texts = CoworkerPrompt::pagesByNumber(part);
    // This range holds when the part has no page marks: up to 10 pages from the start, with
    // whatever words there are counted as those of page 1.
    int first = 1;
    int last = std::min(*count, 10);
    if (!texts.isEmpty()) {
        const QList<int> marked = texts.keys();
        first = *std::min_element(marked.begin(), marked.end());
        last = *std::max_element(marked.begin(), marked.end());
        // Pages without words may have no mark, so the first and the last part reach up to 5 pages
        // further out. Marks 4 to 8 in a file of 12 pages, read in one part, give pages 1 to 12.
        if (isFirst) first = std::max(first - 5, 1);
        if (isLast) last += 5;
        last = std::min(last, *count);
        // Marks can name pages beyond the count the file has now; nothing is left to draw then.
        if (last < first) return {};
    } else if (!part.isEmpty()) {
        texts.insert(1, part);
    }
    QList<int> pages;
    for (int page = first; page <= last; ++page) pages << page;
    return CoworkerFiles::drawnNote(node.title, path, pages, texts, pictureAdder());
}

// Shares 36000 characters among the ids, less 400 each: one id gets 35600, three get 11600. The
// same offset applies to all of them.
QString CoworkerMCP::read(const QJsonObject& arguments)
{
    const QStringList ids = idsArgument(arguments, QStringLiteral("ids"));
    const qint64 offset = integerArgument(arguments, QStringLiteral("offset")).value_or(0);
    // Past 89 ids the share would be nothing: each item still gets a few
    // words and an offset that goes on from them.
    const qint64 budget = std::max<qint64>(36000 / std::max<qsizetype>(1, ids.size()) - 400, 100);
    QStringList texts;
    for (const QString& id : ids) texts << readItem(id, offset, budget, ids.size());
    return texts.join(QStringLiteral("\n\n"));
}

// Builds the whole body first and then cuts the piece that fits the budget from it. The list of
// headings is paid from the budget; the title line, the picture note and the sentence on how to go
// on are added on top.
QString CoworkerMCP::readItem(const QString& id, qint64 offset, qint64 budget, qsizetype idCount)
{
    const Node node = liveNode(id);
    std::optional<QString> pictureURL;
    QList<QByteArray> wordPictures;
    QString body;
    switch (node.kind) {
    case NodeKind::folder: {
        QStringList lines;
        for (const Node& child : m_library.children(node.id)) lines << itemLine(child);
        body = lines.isEmpty() ? QStringLiteral("(empty)") : lines.join(u'\n');
        break;
    }
    case NodeKind::page: {
        // A page whose stored text does not read shows read-only and empty:
        // said so, the model neither takes it for an empty page nor fills it.
        const std::optional<QString> stored = m_library.pageDoc(node.id);
        if (const std::optional<QString> trouble = CoworkerPrompt::storedTrouble(node.title, stored)) {
            offset = 0; // the sentence is given whole at any offset
            body = u'(' + CoworkerPrompt::unshownPage(*trouble) + u')';
        } else {
            body = CoworkerPrompt::pageMarkdown(stored);
        }
        break;
    }
    case NodeKind::link: {
        const QString notes = m_library.notesText(node.id, true).value_or(QString());
        QString text;
        if (m_library.db()) {
            // A failed query leaves text empty, and the address and the notes are still given.
            try {
                const auto rows = m_library.db()->query<std::pair<std::optional<QString>, std::optional<QString>>>(
                    QStringLiteral("SELECT excerpt, readable FROM links WHERE node_id = ?"), {node.id},
                    [](SQLite::Statement& s) { return std::make_pair(s.text(0), s.text(1)); });
                if (!rows.empty()) {
                    const auto& [excerpt, readable] = rows.front();
                    // An empty readable text counts as missing, and the excerpt takes its place.
                    text = readable && !readable->isEmpty() ? *readable : excerpt.value_or(QString());
                }
            } catch (const SQLite::Failure&) {
            }
        }
        body = QStringLiteral("URL: ") + (node.url ? *node.url : QString()) + QStringLiteral("\nNotes: ") +
               (notes.isEmpty() ? QStringLiteral("(none yet)") : notes) + QStringLiteral("\n\n") + text;
        break;
    }
    case NodeKind::file: {
        // The pictureURL is empty for a picture file, which fileBody adds by itself; with other
        // files it leads to partPictures below.
        FileBody file = fileBody(node, offset);
        body = std::move(file.text);
        pictureURL = std::move(file.pictureURL);
        wordPictures = std::move(file.wordPictures);
        break;
    }
    }

    const qint64 total = CoworkerPrompt::characterCount(body);
    const qint64 start = std::min(std::max<qint64>(offset, 0), total);
    QString headings;
    // Listed only at the start of a page that doesn't fit whole; a page given in full needs no
    // offsets.
    if (node.kind == NodeKind::page && start == 0 && total > budget) headings = headingsList(body);
    // The text keeps at least half of the budget: 1600 with 1500 of headings leaves 800, not 100.
    const qint64 room = std::max(budget - qint64(headings.size()), budget / 2);
    // end may lie past the text, which is how the last part is known; stop never does, and is both
    // where the text is cut and where the next read begins.
    const qint64 end = start + room;
    const qint64 stop = std::min(end, total);
    // Offsets count characters as the person sees them; most texts have one unit each.
    QString part = total == body.size() ? body.mid(start, stop - start) : [&] {
        // Goes by grapheme, so an emoji or an accented letter made of several units counts as one
        // character and isn't cut in two.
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
    // Made from the part as it was cut, before sentences are added to it, since page marks and
    // picture markers are looked for in that text.
    const QString note =
        pictureURL ? partPictures(node, *pictureURL, part, start == 0, end >= total, wordPictures) : QString();
    if (part.trimmed().isEmpty())
        part = !note.isEmpty() ? QStringLiteral("(No words in it to read.)")
                               : QStringLiteral("(No words in it to read") +
                                     (pictureURL ? QStringLiteral(", and nothing to show of it") : QString()) +
                                     QStringLiteral(".)");
    if (end < total) {
        // An offset applies to all ids of a call, so after a read of several the instruction names
        // this id alone.
        const QString instruction = idCount < 2 ? QStringLiteral("read again with offset ") + QString::number(stop)
                                                : QStringLiteral("read again with ids [") + node.id +
                                                      QStringLiteral("] and offset ") + QString::number(stop);
        std::optional<int> stopPage;
        // Where the text of a file has page marks, read_pages is offered too, from the page this
        // part stops in, as that page may be cut short.
        if (node.kind == NodeKind::file) stopPage = CoworkerPrompt::lastPageNumber(part);
        part += QStringLiteral("\n\n(… ") + QString::number(total - stop) + QStringLiteral(" more characters");
        if (stopPage) part += QStringLiteral(", this part stopping in page ") + QString::number(*stopPage);
        part += QStringLiteral(": ") + instruction;
        if (stopPage) part += QStringLiteral(", or read_pages from page ") + QString::number(*stopPage);
        part += u')';
    }
    return QStringLiteral("# ") + label(node) + QStringLiteral(" (id: ") + node.id + QStringLiteral(") · in ") +
           SearchText::place(m_library, node) + u'\n' + headings + part +
           (note.isEmpty() ? QString() : QStringLiteral("\n\n") + note);
}

// Chooses where a file's words come from: Word files and sheets are read from the file, others
// from the index, or from the file when the index has none. The cases without a file to open
// return early, so the code after them can count on a path that exists.
CoworkerMCP::FileBody CoworkerMCP::fileBody(const Node& node, qint64 offset)
{
    FileBody out;
    const QString index = indexText(m_library, node.id);
    const QString mime = mimeType(node.path ? *node.path : node.title, node.mime);
    const bool picture = mime.startsWith(QLatin1String("image/"));
    const std::optional<QString> path = m_library.url(node);
    out.pictureURL = path;
    // Tested ahead of the missing file, as both have no path and such a link would otherwise be
    // reported as a file that is gone.
    if (!path && m_library.leadsOutside(node)) {
        out.text = u'(' + label(node) + QStringLiteral(" is a link that leads outside the library, so what it leads to "
                                                       "isn't read here.)");
        return out;
    }
    if (!path || !QFileInfo::exists(*path)) {
        out.text = index.isEmpty()
                       ? platformWords(QStringLiteral("(Its file isn't on this Mac any more, and the index has no words of it.)"))
                       : index;
        return out;
    }
    bool here = true;
    QString words;
    if (isDataless(*path)) {
        const QString source =
            firstText(m_library, QStringLiteral("SELECT source FROM node_text WHERE node_id = ?"), node.id).value_or(QString());
        const bool recognised = source == QLatin1String("ocr") || source == QLatin1String("scan");
        // The file is waited for when the index has no words, when it is a picture, or when its
        // words were recognised from an image. In the other cases the index's words answer at once
        // and the download is merely started.
        if (index.isEmpty() || picture || recognised) {
            here = waitForDownload(*path);
        } else {
            startCloudDownload(*path);
            here = false;
        }
        if (!here && index.isEmpty()) {
            out.text = u'(' + label(node) +
                       platformWords(QStringLiteral(" is in iCloud and still coming down to this Mac, so it can't be ")) +
                       (picture ? QStringLiteral("seen") : QStringLiteral("read")) +
                       QStringLiteral(" yet: it will be in a moment.)");
            return out;
        }
        // Reached with words from the index, either because a wait ran out or because there was
        // none.
        if (!here)
            words = platformWords(QStringLiteral("(It's in iCloud and coming down to this Mac: these are its words as "
                                                 "the index has them; look shows a page once it's here.)\n")) +
                    index;
    }
    if (here) {
        // A docx is read from the file for its pictures as well as its words. If that fails, it is
        // handled like any other file.
        std::optional<CoworkerFiles::WordText> word;
        if (QFileInfo(*path).suffix().toLower() == QLatin1String("docx")) word = wordDocument(node.id, *path);
        if (word) {
            words = word->text;
            out.wordPictures = word->pictures;
        } else {
            // The index keeps a sheet's first rows only: a sheet is read whole.
            words = index.isEmpty() || ToolSheets::isSheet(*path) ? extractedText(node, *path, mime) : index;
        }
    }
    out.text = words;
    if (!picture) return out;
    // A picture file is shown itself, not through part pictures.
    out.pictureURL.reset();
    // The picture goes with the start of the text, so reading on at a later offset doesn't add it
    // again.
    if (offset != 0) return out;
    // If the picture can't be opened or finds no room, out.text stays as the words alone, and
    // readItem says so when there are none.
    if (here)
        if (const std::optional<QImage> image = ImageStore::downsampledImage(*path, ToolPictures::longestSide);
            image && addPicture(*image, QStringLiteral("“") + node.title + QStringLiteral("”:"))) {
            out.text = QStringLiteral("The picture follows.");
            if (!words.isEmpty()) out.text += platformWords(QStringLiteral("\n\nIts words, read on this Mac:\n")) + words;
        }
    const QString notes = m_library.notesText(node.id, false).value_or(QString());
    if (!notes.isEmpty()) out.text = QStringLiteral("Notes: ") + notes + QStringLiteral("\n\n") + out.text;
    return out;
}

// Tries its sources in turn: a Word file's pictures, the index, the extracted text of slides, then
// the PDF itself. The last three fill the same pair, words and highest, from which the drawing and
// the answers further down work.
QString CoworkerMCP::readPages(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    // Other kinds have no pages and are given as read gives a single id, with the same budget of
    // 35600.
    if (node.kind != NodeKind::file) return readItem(node.id, 0, 35600, 1);
    const qint64 from = std::max<qint64>(integerArgument(arguments, QStringLiteral("from")).value_or(1), 1);
    // At most ten pages a call, and no range that runs backwards: 12 to 40 becomes 12 to 21, 12 to
    // 5 becomes 12 alone, as it does without a “to”.
    const qint64 last = std::min(std::max(integerArgument(arguments, QStringLiteral("to")).value_or(from), from), from + 9);
    const std::optional<QString> url = m_library.url(node);
    const QString extension = QFileInfo(url ? *url : node.path ? *node.path : node.title).suffix().toLower();
    const QString noun = pageNoun(extension);
    // The page functions take int, so a larger number is cut to the greatest int instead of
    // wrapping round when narrowed.
    const int first = int(std::min<qint64>(from, INT_MAX));
    const int through = int(std::min<qint64>(last, INT_MAX));
    const QString name = label(node);
    const QString header = QStringLiteral("# ") + name + QStringLiteral(" (id: ") + node.id + QStringLiteral(") · ");

    // A Word file's pictures are its pages here.
    if (extension == QLatin1String("docx") && url && (!isDataless(*url) || waitForDownload(*url))) {
        if (const std::optional<CoworkerFiles::WordText> document = wordDocument(node.id, *url)) {
            const int count = int(document->pictures.size());
            const int shown = std::min(through, count);
            // Asked for past the last picture, the answer is how many there are. A document
            // without pictures ends here too, as shown is then 0.
            if (shown < first)
                return name + QStringLiteral(" has ") + QString::number(count) + QStringLiteral(" picture") +
                       (count == 1 ? QString() : QStringLiteral("s")) + u'.';
            // From picture 1 the words start at the top of the document, so those ahead of the
            // first picture aren't lost. Otherwise they run from the first marker asked for to the
            // one after the last: 3 to 5 goes from [picture 3] up to [picture 6], or to the end if
            // that marker isn't there.
            const qsizetype begin =
                first == 1 ? 0 : document->text.indexOf(QStringLiteral("[picture ") + QString::number(first) + u']');
            QString words;
            if (begin >= 0) {
                const qsizetype stop = document->text.indexOf(QStringLiteral("[picture ") + QString::number(shown + 1) + u']', begin);
                words = CoworkerPrompt::cut(document->text.mid(begin, stop < 0 ? -1 : stop - begin).trimmed(), 36000);
            }
            QList<int> numbers;
            for (int number = first; number <= shown; ++number) numbers << number;
            const QString note = wordPicturesNote(node, numbers, document->pictures);
            const QString range = first < shown ? QStringLiteral("s ") + QString::number(first) + QStringLiteral("–") +
                                                      QString::number(shown)
                                                : u' ' + QString::number(first);
            return header + QStringLiteral("picture") + range + QStringLiteral(" of ") + QString::number(count) + u'\n' +
                   words + QStringLiteral("\n\n") + note;
        }
    }

    const QString index = indexText(m_library, node.id);
    QString words;
    int highest = 0;
    // Sets both values each time, so that words from one source aren't paired with the page number
    // of another.
    const auto take = [&](const QString& text) {
        const std::optional<std::pair<QString, int>> found = CoworkerPrompt::pages(text, first, through);
        words = found ? found->first : QString();
        highest = found ? found->second : 0;
    };
    take(index);
    bool leftInCloud = false;
    if (url && isDataless(*url)) {
        // The wait is for pages the index has no words of. With words in hand the download is
        // merely started, and leftInCloud keeps the code below from reading or drawing a file that
        // isn't here.
        if (words.isEmpty() && !waitForDownload(*url))
            return name + platformWords(QStringLiteral(" is in iCloud and still coming down to this Mac, so its ")) + noun +
                   QStringLiteral("s can't be read yet: they will be in a moment.");
        if (!words.isEmpty()) {
            startCloudDownload(*url);
            leftInCloud = true;
        }
    }
    if (!leftInCloud) {
        if (index.isEmpty() && noun == QLatin1String("slide") && url)
            take(extractedText(node, *url, mimeType(node.path ? *node.path : node.title, node.mime)));
        // The index may not reach the pages asked for: the PDF itself is read for them.
        if (words.isEmpty() || highest < last) {
            const std::optional<std::pair<QString, int>> read =
                url && QFileInfo::exists(*url) ? CoworkerPrompt::pdfText(*url, first, through) : std::nullopt;
            // Empty words from the PDF don't replace those of the index. When neither has any,
            // highest is still taken from the PDF, so that its pages can be drawn or their number
            // told.
            if (read && (!read->first.isEmpty() || words.isEmpty())) {
                words = read->first;
                highest = read->second;
            } else if (!read && words.isEmpty()) {
                // With no words and nothing to be had from the file by page, the item is given the
                // way read gives it.
                return readItem(node.id, 0, 35600, 1);
            }
        }
    }
    const qint64 shown = std::min<qint64>(last, highest);
    QString note;
    // A range that starts past the last page has nothing to draw, as shown is then below from.
    if (highest >= from && url && !leftInCloud) {
        QList<int> pages;
        for (qint64 page = from; page <= shown; ++page) pages << int(page);
        note = CoworkerFiles::drawnNote(node.title, *url, pages, CoworkerPrompt::pagesByNumber(words), pictureAdder());
    }
    if (words.isEmpty() && note.isEmpty()) {
        // Pages past the end and pages without words get different answers: page 9 of a file with
        // 5 pages gives “has 5 pages”.
        if (highest < from)
            return name + QStringLiteral(" has ") + QString::number(highest) + u' ' + noun +
                   (highest == 1 ? QString() : QStringLiteral("s")) + u'.';
        return name + QStringLiteral(" has no words to read on ") + pageRange(noun, from, shown) +
               QStringLiteral(": look shows ") + (noun == QLatin1String("slide") ? QStringLiteral("a slide") : QStringLiteral("a page")) +
               QStringLiteral(" as it is.");
    }
    const QString body =
        !words.isEmpty()
            ? CoworkerPrompt::cut(words, 36000, 0,
                                  [&words, noun](qsizetype kept) {
                                      // kept is how much of words the cut leaves. The last page
                                      // mark in it is the page to go on from, as the cut may fall
                                      // inside that page.
                                      if (const std::optional<int> page = CoworkerPrompt::lastPageNumber(words.left(kept)))
                                          return QStringLiteral("read_pages from ") + noun + u' ' + QString::number(*page) +
                                                 QStringLiteral(" for the rest");
                                      return QStringLiteral("read_pages for the rest");
                                  })
            : QStringLiteral("(No words on ") +
                  (from < shown ? QStringLiteral("these ") + noun + u's' : QStringLiteral("this ") + noun) +
                  QStringLiteral(".)");
    return header + pageRange(noun, from, shown) + QStringLiteral(" of ") + QString::number(highest) + u'\n' + body +
           (note.isEmpty() ? QString() : QStringLiteral("\n\n") + note);
}

// Goes through the ways to a picture in turn: the saved picture of a link, the file itself, the
// index's picture of a page, and the thumbnail of the first page. It ends with one picture in
// m_pictures and a sentence about it, or with a Failure. The picture is appended directly, so the
// room that addPicture keeps plays no part.
QString CoworkerMCP::look(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    const qint64 page = std::max<qint64>(integerArgument(arguments, QStringLiteral("page")).value_or(1), 1);
    const QString name = label(node);
    const std::optional<QRectF> zoom = zoomRect(arguments.value(QStringLiteral("zoom")));
    const QString closeUp = closeUpText(zoom);
    // The whole is drawn larger when a part is wanted, so that the part still has a useful size
    // once cut out: 0.25 by 0.5 of a page doubles longestSide. The 0.2 holds this to five times,
    // however small the part.
    const int renderSize = zoom ? int(ToolPictures::longestSide / std::max({0.2, zoom->width(), zoom->height()}))
                                : ToolPictures::longestSide;
    if (node.kind == NodeKind::folder) throw Failure(name + QStringLiteral(" is a folder: list it instead."));
    if (node.kind == NodeKind::page) throw Failure(name + QStringLiteral(" is a page of text: read it instead."));
    // The part asked for, cut out; the whole picture when the cut fails.
    const auto show = [this, &zoom](const std::optional<QImage>& picture) {
        if (!picture || picture->isNull()) return false;
        std::optional<QImage> shown = picture;
        if (zoom)
            if (std::optional<QImage> cut = CoworkerPrompt::crop(*picture, *zoom)) shown = std::move(cut);
        const std::optional<QJsonObject> item = ToolPictures::imageContent(*shown);
        if (item) m_pictures.append(*item);
        return item.has_value();
    };
    const int wanted = int(std::min<qint64>(page, INT_MAX));
    if (node.kind == NodeKind::link) {
        // A link is shown from its saved picture, cut into screenfuls; here the page argument
        // picks the screenful, and the answer gives the number the slice came back with.
        const QString shot = m_library.shotURL(node.id);
        const std::optional<CoworkerPrompt::Slice> slice =
            QFileInfo::exists(shot) ? CoworkerPrompt::pictureSlice(shot, wanted) : std::nullopt;
        if (!slice) throw Failure(name + QStringLiteral(" has no picture saved yet: read it instead."));
        if (!show(slice->picture)) throw Failure(QStringLiteral("Couldn't show ") + name + u'.');
        return name + QStringLiteral(", screenful ") + QString::number(slice->part) + QStringLiteral(" of ") +
               QString::number(slice->parts) + closeUp + QStringLiteral(", follows.");
    }
    const std::optional<QString> path = m_library.url(node);
    if (!path && m_library.leadsOutside(node))
        throw Failure(name + QStringLiteral(" is a link that leads outside the library, so it isn't shown here."));
    if (!path) throw Failure(name + platformWords(QStringLiteral("'s file isn't on this Mac.")));
    const QString mime = mimeType(node.path ? *node.path : node.title, node.mime);
    const QString extension = QFileInfo(*path).suffix().toLower();
    // The wait is the last of the tests, so time goes to a file that exists but whose content
    // isn't here yet.
    const bool here = QFileInfo::exists(*path) && (!isDataless(*path) || waitForDownload(*path));
    if (mime.startsWith(QLatin1String("image/")) && here) {
        if (!show(ImageStore::downsampledImage(*path, renderSize)))
            throw Failure(QStringLiteral("Couldn't open ") + name + QStringLiteral(" as a picture."));
        return name + closeUp + QStringLiteral(" follows.");
    }
    if (here && extension == QLatin1String("pdf")) {
        // pagePicture is given the zoom, so its result doesn't go through show, which would cut it
        // a second time. The answer holds the page number to the count: page 9 of a file with 5 is
        // told as page 5.
        const auto [picture, count] = CoworkerPrompt::pagePicture(*path, wanted, zoom);
        const std::optional<QJsonObject> item = picture ? ToolPictures::imageContent(*picture) : std::nullopt;
        if (!item) throw Failure(QStringLiteral("Couldn't draw ") + name + u'.');
        m_pictures.append(*item);
        return QStringLiteral("Page ") + QString::number(std::min(wanted, count)) + QStringLiteral(" of ") +
               QString::number(count) + QStringLiteral(" of ") + name + closeUp + QStringLiteral(" follows.");
    }
    if (here && extension == QLatin1String("pptx")) {
        // When no slide picture can be made, the index and then the thumbnail are tried below.
        if (const auto slide = ToolDocuments::slidePicture(*path, wanted, renderSize)) {
            if (!show(slide->picture)) throw Failure(QStringLiteral("Couldn't draw ") + name + u'.');
            return QStringLiteral("Slide ") + QString::number(slide->number) + QStringLiteral(" of ") +
                   QString::number(slide->count) + QStringLiteral(" of ") + name + closeUp + QStringLiteral(" follows.");
        }
    }
    // The index keeps a picture of the pages of many other files (of the
    // process's own library, the one it indexes).
    const std::optional<QString> indexed = &m_library != &Library::shared() ? std::nullopt
                                         : awaitOnMain(8, [&node, wanted](std::function<void(QString)> answer) {
        // A page without a picture answers with an empty text, which ends the wait at once; the
        // test below treats it like no answer at all.
        WorkspaceIndex::shared().pageImage(node.id, wanted, 1600, [answer](const std::optional<QString>& file) {
            answer(file.value_or(QString()));
        });
    });
    // Tried before giving up on a file that isn't here, since the index may have a picture of the
    // page even then.
    if (indexed && !indexed->isEmpty() && show(ImageStore::downsampledImage(*indexed, renderSize)))
        return QStringLiteral("Page ") + QString::number(page) + QStringLiteral(" of ") + name + closeUp +
               QStringLiteral(" follows.");
    if (!here)
        throw Failure(name + platformWords(QStringLiteral(" is in iCloud and still coming down to this Mac, so it can't "
                                                          "be shown yet: it will be in a moment.")));
    // The thumbnail that is left to try shows the first page, so it can't stand for another one.
    if (page != 1)
        throw Failure(QStringLiteral("Only the first page of ") + name +
                      QStringLiteral(" can be shown as a picture: read_pages has its words."));
    // The first page as the file's card shows it: a Word file's text, a
    // workbook's first cells, the package's own thumbnail.
    if (DocThumbnail::documentThumbnailKinds().contains(extension) && show(DocThumbnail::documentThumbnail(*path)))
        return QStringLiteral("The first page of ") + name + closeUp + QStringLiteral(" follows.");
    throw Failure(name + QStringLiteral(" can't be shown as a picture: read it instead."));
}

} // namespace corbelia
