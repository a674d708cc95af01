/*
 * Writes the context block the model receives with a request: the time, what is on screen and
 * pointed at, where new items go, the folder's contents, a map of folders and the words of the
 * item in focus. context() gathers the lines in that order and calls focusText() last, which picks
 * pageBlock(), linkBlock() or fileBlock() by the item's kind. Those write into one FocusBlocks,
 * which compares hashes with the ones given before and sends a short notice in place of unchanged
 * text. The hashes met this time go back to the caller in Built::given, beside the pictures to
 * send.
 */
#include "coworker/engine/CoworkerPrompt+Context.h"

#include "coworker/engine/CoworkerPrompt+Pictures.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/MimeTypes.h"
#include "search/WorkspaceIndex.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace corbelia {

namespace {

const QString dash = QStringLiteral(" — ");

QString quoted(const QString& title)
{
    return u'"' + title + u'"';
}

QString kindWord(NodeKind kind)
{
    return toText(kind);
}

QString where(const Node& node)
{
    const std::optional<Node> parent = Library::shared().node(node.parentID ? std::optional<QString>(*node.parentID)
                                                                            : std::nullopt);
    // A parent that the library does not find reads the same as no parent.
    if (!parent) return QStringLiteral(" at the top level");
    return QStringLiteral(" inside folder ") + quoted(parent->title) + QStringLiteral(" (id: ") + parent->id + u')';
}

QString plural(int n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// Shows at most 40 items: 43 give 40 lines and "… and 3 more". `more` is added just when the list
// was shortened; context() names offset 40 in it, so the two numbers must change together.
QString listed(const QList<Node>& items, const QString& more)
{
    QStringList lines;
    for (qsizetype i = 0; i < items.size() && i < 40; ++i) lines.append(QStringLiteral("  - ") + CoworkerPrompt::label(items[i]));
    if (items.size() > 40)
        lines.append(QStringLiteral("  - … and ") + QString::number(items.size() - 40) + QStringLiteral(" more") + more);
    return lines.join(u'\n');
}

struct MapFolder {
    int depth;
    Node folder;
};

// Walks depth first and puts a folder before its subfolders, the order in which the map prints
// them. Depth starts at 1, and stopping after 4 matches the deepest map that spaceMap() tries.
void collectFolders(const std::optional<QString>& under, int depth, QList<MapFolder>& into)
{
    if (depth > 4) return;
    for (const Node& child : Library::shared().children(under)) {
        if (child.kind != NodeKind::folder) continue;
        into.append({depth, child});
        collectFolders(child.id, depth + 1, into);
    }
}

QString mapLine(const MapFolder& entry, int depthLimit)
{
    int files = 0, folders = 0;
    for (const Node& child : Library::shared().children(entry.folder.id))
        (child.kind == NodeKind::folder ? folders : files)++;
    // Two spaces for each level below the first, so depth 3 starts after four.
    QString line = QString(2 * (entry.depth - 1), u' ') + QStringLiteral("- ") + entry.folder.title +
                   QStringLiteral(" (id: ") + entry.folder.id + QStringLiteral(") · ") + plural(files, QStringLiteral("item"));
    // Subfolders are counted just at the deepest level shown, since higher up they have lines of
    // their own. There, a folder with three files and two folders ends in "3 items, 2 folders".
    if (entry.depth == depthLimit && folders >= 1) line += QStringLiteral(", ") + plural(folders, QStringLiteral("folder"));
    return line;
}

} // namespace

QString CoworkerPrompt::label(const Node& node)
{
    return u'[' + kindWord(node.kind) + QStringLiteral("] ") + quoted(node.title) + QStringLiteral(" (id: ") + node.id +
           u')';
}

QString CoworkerPrompt::dateLine(const QDateTime& now)
{
    // Day and month names follow the default locale, and the zone's id tells the model which clock
    // the time is from.
    return QStringLiteral("Now: ") + QLocale().toString(now, QStringLiteral("dddd d MMMM yyyy 'at' HH:mm")) +
           QStringLiteral(" (") + QString::fromUtf8(now.timeZone().id()) + u')';
}

QString CoworkerPrompt::pageNote(const Node& item, const std::optional<ScreenFocus>& focus)
{
    // The focus may belong to another item than the one being labelled, in which case its page
    // number says nothing here.
    if (!focus || focus->itemID != item.id || !focus->page) return QString();
    QString note = QStringLiteral(" — at page ") + QString::number(*focus->page);
    if (focus->pageCount) note += QStringLiteral(" of ") + QString::number(*focus->pageCount);
    return note;
}

QString CoworkerPrompt::spaceMap()
{
    QList<MapFolder> folders;
    collectFolders(std::nullopt, 1, folders);
    QString fallback;
    // Drops the deepest level until the map fits in 2600 characters. The lines are made anew each
    // round because the level that becomes deepest gains its folder counts.
    for (int limit = 4; limit >= 1; --limit) {
        QStringList lines;
        for (const MapFolder& entry : folders)
            if (entry.depth <= limit) lines.append(mapLine(entry, limit));
        const QString map = lines.join(u'\n');
        if (map.size() <= 2600) return map;
        // Overwritten each round, so what is returned in the end is the first 60 top-level
        // folders, whatever their length.
        fallback = lines.mid(0, 60).join(u'\n');
    }
    return fallback;
}

CoworkerPrompt::Built CoworkerPrompt::context(const Request& request)
{
    Library& library = Library::shared();
    QStringList lines;
    lines.append(dateLine(request.now.isValid() ? request.now : QDateTime::currentDateTime()));

    // A folder id that is not found leaves this empty, and everything below then speaks of the top
    // level.
    const std::optional<Node> folder = library.node(request.folder);
    if (!request.item) {
        if (!folder)
            lines.append(QStringLiteral("On screen: the space's home canvas (the top level)."));
        else
            lines.append(QStringLiteral("On screen: ") + label(*folder) + where(*folder) + dash + QStringLiteral("its canvas"));
    } else {
        lines.append(QStringLiteral("On screen: ") + label(*request.item) + where(*request.item) +
                     pageNote(*request.item, request.focus));
    }

    QList<Node> pointed;
    // Ids the library no longer knows are dropped, so the number in the heading is of the items
    // actually listed.
    for (const QString& id : request.pointed)
        if (const std::optional<Node> node = library.node(id)) pointed.append(*node);
    if (!pointed.isEmpty())
        lines.append(QStringLiteral("Pointed at (on screen, selected, or named with @) (") +
                     QString::number(pointed.size()) + QStringLiteral("):\n") + listed(pointed, QString()));
    else
        lines.append(QStringLiteral(
            "Pointed at: nothing. The request may be about anything in the space; find what it means."));

    QStringList beside;
    for (const QString& id : request.paneItems)
        if (const std::optional<Node> node = library.node(id)) beside.append(label(*node));
    if (!beside.isEmpty()) lines.append(QStringLiteral("Open beside it: ") + beside.join(QStringLiteral(", ")));

    QStringList openIDs = request.openPages;
    // With no open pages reported, a page that is on screen counts as the open one.
    if (openIDs.isEmpty() && request.item && request.item->kind == NodeKind::page) openIDs = {request.item->id};
    QStringList open;
    for (const QString& id : openIDs)
        if (const std::optional<Node> node = library.node(id); node && node->kind == NodeKind::page)
            open.append(quoted(node->title));
    if (!open.isEmpty()) lines.append(QStringLiteral("Pages open in an editor right now: ") + open.join(QStringLiteral(", ")));

    if (request.caret)
        lines.append(QStringLiteral("The person opened you from an empty line in page ") + quoted(request.caret->title) +
                     QStringLiteral(": write there with write_page mode at_caret."));

    lines.append(QStringLiteral("New items go in: ") +
                 (folder ? QStringLiteral("folder ") + quoted(folder->title) + QStringLiteral(" (id: ") + folder->id + u')'
                         : QStringLiteral("the top level")) +
                 QStringLiteral(" unless they say otherwise."));

    QList<Node> children;
    // Trashed items are taken out before counting, so the heading's number and the 40-item limit
    // apply to what is left.
    for (const Node& child : library.children(folder ? std::optional<QString>(folder->id) : std::nullopt))
        if (!library.isTrashed(child.id)) children.append(child);
    if (!children.isEmpty())
        lines.append(QStringLiteral("In ") + (folder ? quoted(folder->title) : QStringLiteral("the top level")) +
                     QStringLiteral(" (") + QString::number(children.size()) + QStringLiteral("):\n") +
                     listed(children, QStringLiteral(" (list it with offset 40 for the rest)")));

    lines.append(QStringLiteral("Space map (folders, with how many items each holds):\n") + spaceMap());
    lines.append(request.memory);

    Built built;
    // Without a focus, or when it yields nothing, `given` and `shots` stay empty and the context
    // ends with the memory.
    if (request.focus)
        if (const std::optional<Built> focus = focusText(*request.focus, request.given, request.summary)) {
            // A picture with no words yet (its text not read yet) still
            // goes as a picture.
            if (!focus->text.isEmpty()) lines.append(focus->text);
            built.given = focus->given;
            built.shots = focus->shots;
        }
    built.text = QStringLiteral("<context>\n") + lines.join(u'\n') + QStringLiteral("\n</context>");
    return built;
}

namespace {

QString onScreen(const QString& body)
{
    return QStringLiteral("\n<on-screen>\n") + body + QStringLiteral("\n</on-screen>");
}

// Gathers the blocks of one focus, each given once per conversation.
struct FocusBlocks {
    // Refers to the caller's set, which must outlive this object; focusText() keeps both within
    // one call.
    const QSet<quint64>& given;
    QSet<quint64> met;
    QStringList blocks;
    QList<CoworkerPrompt::Shot> shots;

    // Adds the full text the first time and a one-sentence notice when the same header and body
    // were given before. A selection's notice leaves out the advice to read it again.
    void hashed(const QString& header, const QString& body, bool selection = false)
    {
        // The header is hashed too, so a new title or page range counts as new text even when the
        // body is the same. The seed is fixed so that equal text gives an equal hash on a later
        // call.
        const quint64 hash = qHash(header + body, 0x5eedu);
        // Noted in either case, so text that was merely announced as unchanged is still reported
        // back as given.
        met.insert(hash);
        if (!given.contains(hash)) {
            blocks.append(header + body);
            return;
        }
        QString notice = header + QStringLiteral(" Unchanged since you were given it earlier in this conversation");
        if (!selection) notice += QStringLiteral(" (read it again only if you no longer have it)");
        blocks.append(notice + u'.');
    }
    void picture(const QString& key, const CoworkerPrompt::Shot& shot)
    {
        // The key stands for the picture: callers build it from the node's id and page number. One
        // already given is left out without a notice.
        const quint64 hash = qHash(key, 0x5eedu);
        met.insert(hash);
        if (!given.contains(hash)) shots.append(shot);
    }
};

void pageBlock(FocusBlocks& out, const Node& node, bool summary)
{
    // A summary needs the whole page, so it gets nearly four times the usual room.
    const qsizetype limit = summary ? 30000 : 8000;
    const std::optional<QString> stored = Library::shared().pageDoc(node.id);
    // A page that opens read-only and empty is not an empty page: the model
    // would fill it, or tell the person there is nothing there.
    if (const std::optional<QString> trouble = CoworkerPrompt::storedTrouble(node.title, stored)) {
        // This and the notice for an empty page skip the hash, so they are repeated in full on
        // each request.
        out.blocks.append(CoworkerPrompt::unshownPage(*trouble));
        return;
    }
    // Trimmed before the check below, so a page of nothing but blank space is reported as empty.
    const QString text =
        CoworkerPrompt::cut(CoworkerPrompt::pageMarkdown(stored).trimmed(), limit, 0, CoworkerPrompt::offsetHint);
    if (text.isEmpty()) {
        out.blocks.append(QStringLiteral("The page ") + quoted(node.title) + QStringLiteral(" is empty."));
        return;
    }
    out.hashed(QStringLiteral("The page ") + quoted(node.title) + QStringLiteral(" as it is now:"), onScreen(text));
}

void linkBlock(FocusBlocks& out, const Node& node)
{
    Library& library = Library::shared();
    QString saved;
    if (SQLite* db = library.db()) {
        try {
            const auto rows = db->query<std::pair<QString, QString>>(
                QStringLiteral("SELECT excerpt, readable FROM links WHERE node_id = ?"), {node.id},
                [](SQLite::Statement& s) { return std::pair(s.string(0), s.string(1)); });
            // The full readable text is preferred, and the short excerpt stands in when there is
            // none.
            if (!rows.empty()) saved = !rows.front().second.isEmpty() ? rows.front().second : rows.front().first;
        } catch (const SQLite::Failure&) {
        }
    }
    const QString notes = library.notesText(node.id, true).value_or(QString()).trimmed();
    QString address;
    // Asked in a query of its own, so a failure here costs the address but keeps the words read
    // above. The address reached after redirects wins over the one stored first.
    if (SQLite* db = library.db()) {
        try {
            const auto rows = db->query<QString>(QStringLiteral("SELECT coalesce(final_url, url) FROM links WHERE node_id = ?"),
                                                 {node.id}, [](SQLite::Statement& s) { return s.string(0); });
            if (!rows.empty()) address = rows.front();
        } catch (const SQLite::Failure&) {
        }
    }
    QString body = QStringLiteral(" Its notes: \n") +
                   (notes.isEmpty() ? QStringLiteral("none yet") : CoworkerPrompt::cut(notes, 6000, 0, [](qsizetype) {
                        return CoworkerPrompt::readItHint();
                    }));
    if (!saved.isEmpty())
        body += QStringLiteral("\nIts words, as saved:\n<on-screen>\n") +
                CoworkerPrompt::cut(CoworkerPrompt::tidy(saved), 6000, 0,
                                    [](qsizetype) { return CoworkerPrompt::readItHint(); }) +
                QStringLiteral("\n</on-screen>");
    // Also true when nothing was saved at all; either way the model is told to fetch the page
    // before relying on it.
    if (CoworkerPrompt::characterCount(saved) < 600)
        body += QStringLiteral("\nOnly a short description of it was saved: to write notes on it, sum it up or answer "
                               "from it, WebFetch its address for the full text first.");
    out.hashed(QStringLiteral("The website ") + quoted(node.title) + QStringLiteral(" (") + address + QStringLiteral(")."),
               body);
}

void fileBlock(FocusBlocks& out, const ScreenFocus& focus, const Node& node, bool summary)
{
    Library& library = Library::shared();
    std::optional<QString> whole = WorkspaceIndex::pageText(node.id);
    // "PK" is how a zip archive begins, so such text is the raw file and not its words.
    if (whole && whole->startsWith(QStringLiteral("PK"))) whole.reset();
    const QString all = whole.value_or(QString());
    const QString mime = mimeType(node.path ? *node.path : node.title,
                                  node.mime ? std::optional<QString>(*node.mime) : std::nullopt);
    const std::optional<QString> url = library.url(node);
    const QString extension = url ? QFileInfo(*url).suffix().toLower() : QString();
    const QString unit = extension == u"pptx" ? QStringLiteral("slide") : QStringLiteral("page");
    const int p = focus.page.value_or(1);
    // Outside a summary the page on screen comes with its neighbours: page 5 asks for 4 to 6, page
    // 1 for 1 and 2.
    const int lo = summary ? 1 : std::max(p - 1, 1);
    const int hi = summary ? std::numeric_limits<int>::max() : p + 1;
    const std::optional<std::pair<QString, int>> range = CoworkerPrompt::pages(all, lo, hi);
    QString marked = range ? range->first : QString();
    // Falls back to the viewer's page count, then to 0, when the index text yields no range.
    int count = range ? range->second : focus.pageCount.value_or(0);
    // Where the index has not read the pages on screen (a file just added,
    // or read only in part), the PDF itself is read, from the document the
    // viewer has open when it still has it.
    QString source = QStringLiteral("index");
    const std::optional<int> known = focus.pageCount;
    bool readFile = false;
    int from = lo, through = p + 1;
    if (summary) {
        // A summary turns to the file just when the index has nothing at all, and then reads at
        // most the first 40 pages.
        readFile = marked.isEmpty() && all.isEmpty();
        from = 1;
        through = 40;
    } else if (focus.page && range) {
        // The index falls short if it has no words for these pages or ends before the next one,
        // unless it already covers the viewer's count. At page 5 with 5 pages indexed, a 5-page
        // document is left alone and a 12-page one is read.
        readFile = (marked.isEmpty() || range->second < p + 1) && !(known && range->second >= *known);
    } else if (focus.page) {
        // The index text could not be split into pages. It counts as one page if there is any, so
        // a one-page document with text is not read again, while a longer one or one of unknown
        // length is.
        readFile = !(known && *known <= (all.isEmpty() ? 0 : 1));
    }
    if (readFile && url)
        if (const std::optional<std::pair<QString, int>> read =
                CoworkerPrompt::pdfText(*url, from, through, focus.document.lock());
            read && !read->first.isEmpty()) {
            marked = read->first;
            count = read->second;
            source = QStringLiteral("file");
        }
    const QString name = quoted(node.title);
    const QString units = unit + u's';
    bool told = false;
    // On page 1 this is passed over, so that the fallback below can offer the whole text, which
    // may simply carry no page marks.
    if (marked.isEmpty() && p >= 2) {
        out.blocks.append(name + QStringLiteral(" is on screen at ") + unit + u' ' + QString::number(p) +
                          QStringLiteral(" of ") + QString::number(count) + QStringLiteral(", which has no words to read."));
        told = true;
    } else if (!marked.isEmpty() && summary) {
        // The closing hint is worked out from how much text was kept, so the function takes its
        // own copy of the marked text.
        out.hashed(QStringLiteral("All of ") + name + QStringLiteral(" that fits, ") + QString::number(count) + u' ' +
                       units + QStringLiteral(" (from the ") + source + QStringLiteral("; [") + unit + QStringLiteral(" N] marks each; on screen at ") +
                       unit + u' ' + QString::number(p) + QStringLiteral("):"),
                   onScreen(CoworkerPrompt::cut(marked, 30000, 0, [marked, unit](qsizetype kept) {
                       return CoworkerPrompt::readPagesHint(kept, marked, unit);
                   })));
        told = true;
    } else if (!marked.isEmpty()) {
        // The range in the header is part of the hash, so turning the page sends a new block. The
        // upper end is held to the count: page 5 of 5 reads "4–5 of 5".
        out.hashed(QStringLiteral("On screen now, ") + units + u' ' + QString::number(lo) + QStringLiteral("–") +
                       QString::number(std::min(p + 1, count)) + QStringLiteral(" of ") + QString::number(count) +
                       QStringLiteral(" of ") + name + QStringLiteral(" (from the ") + source + QStringLiteral("; [") + unit +
                       QStringLiteral(" N] marks each):"),
                   onScreen(CoworkerPrompt::cut(marked, 14000, 0, [unit](qsizetype) {
                       return CoworkerPrompt::restOfPagesHint(unit);
                   })));
        told = true;
    }
    // Reached on page 1 when no marked pages were found but the index has text.
    if (!told && !all.isEmpty())
        out.hashed(QStringLiteral("The words of ") + name + u':',
                   onScreen(CoworkerPrompt::cut(CoworkerPrompt::tidy(all), summary ? 30000 : 8000, 0,
                                                [](qsizetype) { return CoworkerPrompt::readItHint(); })));
    // A file still in the cloud gets its words but no picture.
    const bool onDisk = url && !isDataless(*url);
    if (mime.startsWith(QStringLiteral("image/"))) {
        // An image has no pages, so its key ends in 0, which keeps it apart from keys that carry a
        // page number from 1 up.
        if (onDisk) out.picture(QStringLiteral("picture ") + node.id + QStringLiteral(" 0"), {*url, node.title, std::nullopt, all});
        const QString notes = library.notesText(node.id, false).value_or(QString()).trimmed();
        if (!notes.isEmpty())
            out.blocks.append(QStringLiteral("Its notes, beside it: ") +
                              CoworkerPrompt::cut(notes, 6000, 0, [](qsizetype) { return CoworkerPrompt::readItHint(); }));
    } else if ((extension == u"pdf" || extension == u"pptx") && onDisk) {
        const QHash<int, QString> byNumber = CoworkerPrompt::pagesByNumber(marked);
        // The picture is paired with the words of its own page; when those are not marked, the
        // whole text goes with it.
        const QString words = byNumber.contains(p) ? byNumber.value(p) : all;
        out.picture(QStringLiteral("picture ") + node.id + u' ' + QString::number(p), {*url, node.title, p, words});
    }
}

} // namespace

std::optional<CoworkerPrompt::Built> CoworkerPrompt::focusText(const ScreenFocus& focus, const QSet<quint64>& given,
                                                               bool summary)
{
    FocusBlocks out{given, {}, {}, {}};
    // Without `words`, the item's content is skipped but a selection is still sent. An item that
    // is not found, or is of another kind than these three, adds nothing.
    if (focus.words)
        if (const std::optional<Node> node = Library::shared().node(focus.itemID)) {
            if (node->kind == NodeKind::page)
                pageBlock(out, *node, summary);
            else if (node->kind == NodeKind::link)
                linkBlock(out, *node);
            else if (node->kind == NodeKind::file)
                fileBlock(out, focus, *node, summary);
        }
    if (focus.selection && !focus.selection->trimmed().isEmpty())
        out.hashed(QStringLiteral("The words they selected:"),
                   QStringLiteral("\n<selected>\n") + cut(focus.selection->trimmed(), 4000) +
                       QStringLiteral("\n</selected>"),
                   true);
    // A picture alone is enough for a result, so context() must expect empty text beside it.
    if (out.blocks.isEmpty() && out.shots.isEmpty()) return std::nullopt;
    return Built{out.blocks.join(u'\n'), out.met, out.shots};
}

} // namespace corbelia
