/*
 * Opens a .docx package and turns its body and notes into nodes, with flags for what else the
 * package holds. Control runs through open() on bytes: it finds the main part, follows that part's
 * relationships to the styles and numbering, then streams the body through a BodyReader built on
 * those tables, so they have to be loaded first. Notes, headers and comments are read after the
 * body, and not at all when the caller stops early. One ReadBudget is shared by the parse of each
 * XML part, and a part that cannot be read counts as absent until the final budget check.
 */
#include "office/word/DocxReader.h"

#include "office/ReadGate.h"
#include "office/word/BodyReader.h"
#include "office/XNode.h"

#include <QFile>
#include <QFileInfo>

namespace corbelia {

// Builds both tables with keys in the form that type() looks up: extensions in lower case, part
// names without their leading slash, so "/word/media/a.png" is stored as "word/media/a.png".
// Entries lacking either attribute are skipped, a later duplicate replaces an earlier one, and a
// null root leaves both tables empty.
ContentTypes::ContentTypes(const XNode* root)
{
    if (!root) return;
    for (const XNode* d : root->descendants(QStringLiteral("content-types:Default"))) {
        const auto extension = d->attr(QStringLiteral("Extension"));
        const auto type = d->attr(QStringLiteral("ContentType"));
        if (extension && type) defaults.insert(extension->toLower(), *type);
    }
    for (const XNode* o : root->descendants(QStringLiteral("content-types:Override"))) {
        const auto part = o->attr(QStringLiteral("PartName"));
        const auto type = o->attr(QStringLiteral("ContentType"));
        if (part && type) overrides.insert(part->startsWith(QLatin1Char('/')) ? part->mid(1) : *part, *type);
    }
}

// The most specific answer wins: an override for the exact part, then the package's default for
// the extension, then the built-in picture types, which serve packages that declare no type for
// them. The path must come without a leading slash, as the override keys do.
std::optional<QString> ContentTypes::type(const QString& partPath) const
{
    if (overrides.contains(partPath)) return overrides.value(partPath);
    const qsizetype slash = partPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = partPath.lastIndexOf(QLatin1Char('.'));
    // The dot has to follow the last slash, or a dot in a folder name would pass for an extension:
    // "a.b/c" gives an empty one. With neither character present both positions are -1, which also
    // gives an empty one.
    const QString extension = dot > slash ? partPath.mid(dot + 1).toLower() : QString();
    if (defaults.contains(extension)) return defaults.value(extension);
    static const QHash<QString, QString> builtIn = {
        {"png", "image/png"},   {"gif", "image/gif"},   {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"}, {"bmp", "image/bmp"},   {"webp", "image/webp"}};
    if (builtIn.contains(extension)) return builtIn.value(extension);
    return std::nullopt;
}

// The first definition of a style id wins. A style without a name is still entered, with an empty
// optional, so a known id can be told from an unknown one. A numbering style is entered only when
// it names a list, so one without a numId does not block a later definition of the same id.
Styles::Styles(const XNode* root)
{
    if (!root) return;
    for (const XNode* style : root->descendants(QStringLiteral("w:style"))) {
        const auto type = style->attr(QStringLiteral("w:type"));
        const auto id = style->attr(QStringLiteral("w:styleId"));
        if (!type || !id) continue;
        std::optional<QString> name;
        if (const XNode* n = style->child(QStringLiteral("w:name"))) name = n->attr(QStringLiteral("w:val"));
        if (*type == u"paragraph") {
            if (!paragraph.contains(*id)) paragraph.insert(*id, name);
        } else if (*type == u"character") {
            if (!character.contains(*id)) character.insert(*id, name);
        } else if (*type == u"numbering" && !numbering.contains(*id)) {
            if (const XNode* num = style->find(QStringLiteral("w:pPr/w:numPr/w:numId")))
                if (const auto value = num->attr(QStringLiteral("w:val"))) numbering.insert(*id, *value);
        }
    }
}

// Flattens the definitions into three lookups: number id to abstract id, abstract id to its
// levels, and paragraph style to level. The styles are kept as a copy because level() needs them
// to resolve links.
Numbering::Numbering(const XNode* root, Styles styles_) : styles(std::move(styles_))
{
    if (!root) return;
    for (const XNode* abstractNum : root->descendants(QStringLiteral("w:abstractNum"))) {
        const auto id = abstractNum->attr(QStringLiteral("w:abstractNumId"));
        if (!id) continue;
        Abstract entry;
        // Holds a level that gives no w:ilvl. It becomes level "0" after the loop, and only if no
        // level declared itself "0"; of several such levels the last one counts.
        std::optional<Level> loose;
        for (const XNode* lvl : abstractNum->descendants(QStringLiteral("w:lvl"))) {
            Level level;
            // Only the format "bullet" makes a level unordered. Without a w:numFmt the level keeps
            // its default, which is ordered.
            if (const XNode* format = lvl->child(QStringLiteral("w:numFmt")))
                level.ordered = format->attr(QStringLiteral("w:val")) != QStringLiteral("bullet");
            if (const XNode* style = lvl->child(QStringLiteral("w:pStyle"))) level.style = style->attr(QStringLiteral("w:val"));
            const auto ilvl = lvl->attr(QStringLiteral("w:ilvl"));
            if (ilvl)
                entry.levels.insert(*ilvl, level);
            else
                loose = level;
            if (level.style) byStyle.insert(*level.style, NumLevel{level.ordered, ilvl ? ilvl->toLongLong() : 0});
        }
        if (loose && !entry.levels.contains(QStringLiteral("0"))) entry.levels.insert(QStringLiteral("0"), *loose);
        if (const XNode* link = abstractNum->child(QStringLiteral("w:numStyleLink")))
            entry.link = link->attr(QStringLiteral("w:val"));
        abstracts.insert(*id, entry);
    }
    for (const XNode* num : root->descendants(QStringLiteral("w:num"))) {
        const auto id = num->attr(QStringLiteral("w:numId"));
        const XNode* abstractId = num->child(QStringLiteral("w:abstractNumId"));
        const auto value = abstractId ? abstractId->attr(QStringLiteral("w:val")) : std::nullopt;
        if (id && value) nums.insert(*id, *value);
    }
}

// Resolves a paragraph's number id to its level. For a linked list, numId "3" may lead to abstract
// "1", whose link names a style that stands for numId "5", and the search starts again from "5"
// with the same ilvl. Any step that finds no entry gives nothing, and the caller sees no list.
std::optional<NumLevel> Numbering::level(const QString& numId, const QString& ilvl, int depth) const
{
    if (depth > 7) return std::nullopt;
    if (!nums.contains(numId)) return std::nullopt;
    const auto found = abstracts.constFind(nums.value(numId));
    if (found == abstracts.cend()) return std::nullopt;
    // A definition with a link is followed even if it has levels of its own; those levels are not
    // consulted.
    if (!found->link) {
        const auto level = found->levels.constFind(ilvl);
        if (level == found->levels.cend()) return std::nullopt;
        return NumLevel{level->ordered, ilvl.toLongLong()};
    }
    if (!styles.numbering.contains(*found->link)) return std::nullopt;
    return level(styles.numbering.value(*found->link), ilvl, depth + 1);
}

std::optional<NumLevel> Numbering::level(const QString& style) const
{
    if (!byStyle.contains(style)) return std::nullopt;
    return byStyle.value(style);
}

namespace DocxReader {

namespace {

// Gives null once the budget is spent, which callers cannot tell from an absent part. They carry
// on with defaults, so open() must ask the budget itself before it returns a full result.
std::shared_ptr<XNode> parsePart(const ZipArchive& zip, const QString& path, ReadBudget* budget = nullptr)
{
    if (budget && budget->spent()) return nullptr;
    return XNode::parse(zip, path, partLimit, XNode::Naming::word(), budget);
}

// The folder has no trailing slash: "word/document.xml" gives "word", and a part at the package
// root gives an empty string.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// The pointers are borrowed from the node, so its tree must outlive the list. A null node gives an
// empty list.
std::vector<const XNode*> childList(const XNode* node)
{
    std::vector<const XNode*> list;
    if (!node) return list;
    for (const auto& child : node->children) list.push_back(child.get());
    return list;
}

} // namespace

std::optional<QByteArray> part(const ZipArchive& zip, const QString& path)
{
    // Asking for one byte beyond the limit tells a part of exactly partLimit bytes, which is
    // returned, from a longer one, which is refused.
    std::optional<QByteArray> bytes = zip.data(path, partLimit + 1);
    if (bytes && bytes->size() > partLimit) return std::nullopt;
    return bytes;
}

// Takes the first relationship whose type ends in "/officeDocument"; matching the ending accepts
// both the transitional and the strict form of the type. A leading slash is dropped because the
// archive's entry names have none. Without a match the conventional path is used.
QString mainPartPath(const ZipArchive& zip, ReadBudget* budget)
{
    if (const auto root = parsePart(zip, QStringLiteral("_rels/.rels"), budget)) {
        for (const XNode* rel : root->descendants(QStringLiteral("relationships:Relationship"))) {
            const auto type = rel->attr(QStringLiteral("Type"));
            const auto target = rel->attr(QStringLiteral("Target"));
            if (type && type->endsWith(QLatin1String("/officeDocument")) && target)
                return target->startsWith(QLatin1Char('/')) ? target->mid(1) : *target;
        }
    }
    return QStringLiteral("word/document.xml");
}

// A relationship without a type is kept with an empty one: it can still be found by id, but no
// search by type will match it. A repeated id keeps its last entry.
Relationships relationships(const XNode* root)
{
    Relationships table;
    if (!root) return table;
    for (const XNode* rel : root->descendants(QStringLiteral("relationships:Relationship"))) {
        const auto id = rel->attr(QStringLiteral("Id"));
        const auto target = rel->attr(QStringLiteral("Target"));
        if (id && target) table.insert(*id, {*target, rel->attr(QStringLiteral("Type")).value_or(QString())});
    }
    return table;
}

// The relationships of a part sit in a _rels folder beside it: "word/document.xml" leads to
// "word/_rels/document.xml.rels", and a root part "document.xml" to "_rels/document.xml.rels". If
// that part cannot be read, the table is empty.
Relationships relationshipsOf(const ZipArchive& zip, const QString& partPath, ReadBudget* budget)
{
    const QString folder = folderOf(partPath);
    const QString name = partPath.mid(partPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString path = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + name +
                         QStringLiteral(".rels");
    return relationships(parsePart(zip, path, budget).get());
}

std::optional<QString> partPath(const Relationships& rels, const QString& type, const QString& base)
{
    // The slash makes the last segment of the type match as a whole, so a longer name that merely
    // ends in the same letters is not taken.
    const QString suffix = QLatin1Char('/') + type;
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it->type.endsWith(suffix)) return resolvePartPath(it->target, base);
    return std::nullopt;
}

// Looks at descendants at any depth but not at the element itself; a caller for whom the element
// counts must test its name separately, as open() does for tracked changes.
bool containsAny(const XNode& element, const std::set<QString>& names)
{
    for (const auto& child : element.children)
        if (names.count(child->name) || containsAny(*child, names)) return true;
    return false;
}

// Flags are only ever raised, so one ExtraFlags can gather results over many elements and parts.
void scanExtras(const XNode& element, ExtraFlags& flags)
{
    if (element.name == u"m:oMath" || element.name == u"m:oMathPara") {
        flags.equations = true;
        return;
    }
    if (element.name == u"a:graphicData") {
        // Graphic data counts as a picture by its uri or by holding a pic:pic anywhere inside, so
        // a group of shapes that includes a picture does not raise the charts flag.
        const bool picture = element.attr(QStringLiteral("uri")).value_or(QString()).endsWith(QLatin1String("/picture")) ||
                             !element.descendants(QStringLiteral("pic:pic")).empty();
        if (!picture) flags.charts = true;
        return;
    }
    if (element.name == u"mc:AlternateContent") {
        // The branches are alternatives for the same content, so just one is scanned, the fallback
        // if there is one. A chart in the choice with a plain w:pict as its fallback therefore
        // leaves the charts flag down.
        const XNode* inside = element.child(QStringLiteral("mc:Fallback"));
        if (!inside) inside = element.child(QStringLiteral("mc:Choice"));
        if (inside) scanExtras(*inside, flags);
        return;
    }
    for (const auto& child : element.children) {
        if (flags.equations && flags.charts) return;
        scanExtras(*child, flags);
    }
}

std::optional<Opened> open(const QString& path, const Enough& enough)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size > 64LL * 1024 * 1024) {
        // Large files are mapped rather than copied; the mapping lives while
        // the bytes are read.
        if (uchar* mapped = file.map(0, size)) {
            // fromRawData does not copy, so the view is valid only until unmap; the whole read has
            // to finish before that call. If the mapping fails, control falls through to the
            // copying read below.
            const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
            std::optional<Opened> opened = open(view, enough);
            file.unmap(mapped);
            return opened;
        }
    }
    return open(file.readAll(), enough);
}

std::optional<Opened> open(const QByteArray& bytes, const Enough& enough)
{
    const std::optional<ZipArchive> zip = ZipArchive::open(bytes);
    if (!zip) return std::nullopt;
    // Being a named local, the pass is held until this function returns, by whichever exit; a
    // temporary would be given up at the end of this line.
    const ReadGate::Pass pass(ReadGate::weightOf(*zip));
    // One budget for the whole file: a package that inflates or branches
    // past it is refused as a whole rather than read in part.
    ReadBudget budget;
    const QString mainPath = mainPartPath(*zip, &budget);
    const QString base = folderOf(mainPath);
    const QString prefix = base.isEmpty() ? QString() : base + QLatin1Char('/');
    const Relationships rels = relationshipsOf(*zip, mainPath, &budget);
    const auto typesRoot = parsePart(*zip, QStringLiteral("[Content_Types].xml"), &budget);
    const ContentTypes types(typesRoot.get());

    // The relationship decides where the styles are; without one, the usual name beside the main
    // part is tried, such as "word/styles.xml" for a main part in "word". Numbering, notes and
    // comments are found the same way.
    const auto stylesRoot =
        parsePart(*zip, partPath(rels, QStringLiteral("styles"), base).value_or(prefix + QStringLiteral("styles.xml")), &budget);
    Opened opened;
    opened.styles = Styles(stylesRoot.get());
    const auto numberingRoot = parsePart(*zip, partPath(rels, QStringLiteral("numbering"), base).value_or(prefix + QStringLiteral("numbering.xml")), &budget);
    const Numbering numbering(numberingRoot.get(), opened.styles);

    static const std::set<QString> changes = {QStringLiteral("w:ins"),    QStringLiteral("w:del"),
                                              QStringLiteral("w:moveFrom"), QStringLiteral("w:moveTo"),
                                              QStringLiteral("w:rPrChange"), QStringLiteral("w:pPrChange")};
    const auto tracks = [&](const XNode& element) { return changes.count(element.name) || containsAny(element, changes); };
    ExtraFlags flags;
    // The main part is streamed a body element at a time and each element
    // is let go once it is walked and no later one needs it, so that the
    // part's tree and the document it becomes are never held whole at once.
    BodyReader reader(*zip, base, rels, types, opened.styles, numbering, budget);
    // Keeps streamed elements alive for as long as the reader says it holds on to any. They are
    // released together, once it holds none.
    std::vector<std::shared_ptr<XNode>> held;
    const bool read = XNode::streamChildren(
        *zip, mainPath, partLimit, QStringLiteral("w:body"),
        [&](std::shared_ptr<XNode> element, bool inBody) {
            // Checked before the body test, so a change mark in an element outside the body counts
            // too.
            opened.tracked = opened.tracked || tracks(*element);
            if (!inBody) return true;
            scanExtras(*element, flags);
            std::vector<DNode> nodes = reader.walk(*element);
            held.push_back(std::move(element));
            if (!reader.holdsElements()) held.clear();
            // The caller may take nodes out here, so this must come before the rest are appended
            // to the result. An empty `enough` never stops the reading.
            opened.partial = enough && enough(nodes);
            opened.nodes.insert(opened.nodes.end(), std::make_move_iterator(nodes.begin()),
                                std::make_move_iterator(nodes.end()));
            return !opened.partial;
        },
        XNode::Naming::word(), &budget);
    if (!read) return std::nullopt;
    // The equation and chart flags of a partial result cover just the elements read so far.
    if (opened.partial) {
        opened.equations = flags.equations;
        opened.charts = flags.charts;
        return opened;
    }

    // The one word yields every name needed: "footnote" gives the relationship type "footnotes",
    // the path "word/footnotes.xml", the element "w:footnote" and keys such as "footnote:2".
    for (const QString& kind : {QStringLiteral("footnote"), QStringLiteral("endnote")}) {
        const QString notesPath =
            partPath(rels, kind + QLatin1Char('s'), base).value_or(prefix + kind + QStringLiteral("s.xml"));
        const auto root = parsePart(*zip, notesPath, &budget);
        if (!root) continue;
        const Relationships noteRels = relationshipsOf(*zip, notesPath, &budget);
        const QString noteBase = folderOf(notesPath);
        for (const XNode* note : root->descendants(QStringLiteral("w:") + kind)) {
            const auto type = note->attr(QStringLiteral("w:type"));
            // These entries describe the rule drawn between text and notes or the continuation
            // notice, not notes that the body refers to.
            if (type && (*type == u"separator" || *type == u"continuationSeparator" || *type == u"continuationNotice"))
                continue;
            const auto id = note->attr(QStringLiteral("w:id"));
            if (!id) continue;
            // Each note gets a new reader, so no reading state passes from the body or from one
            // note to the next. It uses the notes part's own relationships, since an id such as
            // "rId1" can mean another target there than in the main part.
            BodyReader reader(*zip, noteBase, noteRels, types, opened.styles, numbering, budget);
            opened.notes.insert(kind + QLatin1Char(':') + *id, reader.readAll(childList(note)));
            scanExtras(*note, flags);
        }
    }
    opened.equations = flags.equations;
    opened.charts = flags.charts;

    // Stops at the first header or footer that shows something. A part with only white space and
    // no picture does not count, as a document can carry empty headers.
    for (auto it = rels.cbegin(); it != rels.cend() && !opened.headers; ++it) {
        if (!it->type.endsWith(QLatin1String("/header")) && !it->type.endsWith(QLatin1String("/footer"))) continue;
        const auto root = parsePart(*zip, resolvePartPath(it->target, base), &budget);
        if (!root) continue;
        static const std::set<QString> pictures = {QStringLiteral("w:drawing"), QStringLiteral("w:pict")};
        if (!root->allText().trimmed().isEmpty() || containsAny(*root, pictures)) opened.headers = true;
    }

    const auto commentsRoot = parsePart(*zip, partPath(rels, QStringLiteral("comments"), base).value_or(prefix + QStringLiteral("comments.xml")), &budget);
    // The part's presence is not enough: the flag needs at least one comment in it.
    opened.comments = commentsRoot && (commentsRoot->name == u"w:comment" ||
                                       !commentsRoot->descendants(QStringLiteral("w:comment")).empty());

    // A budget that ran out in any of the parts above left them looking absent, so the result may
    // be incomplete and the file is refused as a whole.
    if (budget.spent()) return std::nullopt;
    return opened;
}

} // namespace DocxReader

} // namespace corbelia
