/*
 * Gives the library's records their text forms, hashes, ids and display titles. Kinds and modes
 * are turned into fixed words and back, and the qHash overloads thread one seed through a record's
 * fields. newNodeID() makes random UUIDs. displayTitle() wraps the right-to-left parts of a title
 * in invisible direction characters, so that a name stays in front of its extension.
 */
#include "library/FolderPeek.h"
#include "library/Node.h"
#include "library/Space.h"

#include "platform/Unicode.h"

#include <QHash>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstring>

namespace corbelia {

// These words must stay in step with nodeKindFromText(), which reads them back. The last return
// covers a value outside the enum.
QString toText(NodeKind kind)
{
    switch (kind) {
    case NodeKind::folder: return QStringLiteral("folder");
    case NodeKind::file: return QStringLiteral("file");
    case NodeKind::page: return QStringLiteral("page");
    case NodeKind::link: return QStringLiteral("link");
    }
    return QStringLiteral("file");
}

// The match is exact and case-sensitive; for any other text the caller gets none and picks its own
// fallback.
std::optional<NodeKind> nodeKindFromText(const QString& text)
{
    if (text == u"folder") return NodeKind::folder;
    if (text == u"file") return NodeKind::file;
    if (text == u"page") return NodeKind::page;
    if (text == u"link") return NodeKind::link;
    return std::nullopt;
}

QString Space::toText(Mode mode)
{
    switch (mode) {
    case Mode::local: return QStringLiteral("local");
    case Mode::synced: return QStringLiteral("synced");
    case Mode::shared: return QStringLiteral("shared");
    }
    return QStringLiteral("local");
}

std::optional<Space::Mode> Space::modeFromText(const QString& text)
{
    if (text == u"local") return Mode::local;
    if (text == u"synced") return Mode::synced;
    if (text == u"shared") return Mode::shared;
    return std::nullopt;
}

bool Node::isImage() const
{
    return kind == NodeKind::file && mime && mime->startsWith(QStringLiteral("image/"));
}

// An absolute path means linked; a relative path or none does not.
bool Node::isLinked() const
{
    return path && path->startsWith(u'/');
}

// Takes the extension without its dot and ignores case. The path is looked at when there is one,
// otherwise the title.
bool Node::hasExtension(QLatin1StringView extension) const
{
    const QString& name = path ? *path : title;
    const auto holds = [&](char c) {
        return std::find(extension.begin(), extension.end(), c) != extension.end();
    };
    if (!holds('.') && !holds('/')) {
        // Launch checks ask this several times of every item: the end of the
        // name read in place. With no dot in the extension, the dot before
        // it is the name's last.
        const qsizetype n = extension.size();
        // "photo.JPG" asked for "jpg": 9 characters, so index 5 must be the dot, and the last 3
        // match. The size test comes first to keep that index from going below zero.
        return name.size() > n && name.at(name.size() - n - 1) == u'.' &&
               QStringView(name).last(n).compare(extension, Qt::CaseInsensitive) == 0;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // In "a.b/c" the last dot belongs to a folder, so the file has no extension.
    if (dot < 0 || name.indexOf(u'/', dot) >= 0) return false;
    return QStringView(name).sliced(dot + 1).compare(extension, Qt::CaseInsensitive) == 0;
}

namespace {

// Whether there is a value is mixed in first, so none and a present 0 or empty text feed the hash
// differently.
template <typename T>
size_t hashOptional(const T& v, size_t seed)
{
    seed = qHashMulti(seed, v.has_value());
    if (v) seed = qHashMulti(seed, *v);
    return seed;
}

size_t hashDate(const Date& d, size_t seed)
{
    return qHashMulti(seed, d.seconds);
}

} // namespace

size_t qHash(const Node& n, size_t seed)
{
    seed = qHashMulti(seed, n.id, n.spaceID);
    seed = hashOptional(n.parentID, seed);
    seed = qHashMulti(seed, static_cast<int>(n.kind), n.title);
    seed = hashOptional(n.icon, seed);
    seed = qHashMulti(seed, toText(n.color), n.x, n.y, n.position);
    seed = hashOptional(n.path, seed);
    seed = hashDate(n.createdAt, seed);
    seed = hashDate(n.updatedAt, seed);
    // The same pattern as hashOptional(), written out because a Date is hashed through hashDate().
    seed = qHashMulti(seed, n.deletedAt.has_value());
    if (n.deletedAt) seed = hashDate(*n.deletedAt, seed);
    seed = hashOptional(n.mime, seed);
    seed = hashOptional(n.byteSize, seed);
    seed = hashOptional(n.width, seed);
    seed = hashOptional(n.height, seed);
    return hashOptional(n.url, seed);
}

size_t qHash(const Space& s, size_t seed)
{
    return qHashMulti(seed, s.id, s.slug, s.name, Space::toText(s.mode), s.folder);
}

size_t qHash(const FolderPeek& p, size_t seed)
{
    seed = qHashMulti(seed, p.id, static_cast<int>(p.kind), toText(p.color), p.mime, p.title);
    return hashOptional(p.icon, seed);
}

namespace {

bool isRightToLeft(char32_t c)
{
    struct Range {
        char32_t from, to;
    };
    // Both ends of a range are included, and code points between ranges do not count: U+064A is
    // right-to-left here, U+064B is not.
    static constexpr Range ranges[] = {
        {0x05D0, 0x05EA}, {0x05EF, 0x05F2}, {0x0620, 0x064A}, {0x066E, 0x066F}, {0x0671, 0x06D3},
        {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x06EE, 0x06EF}, {0x06FA, 0x07A5}, {0x07B1, 0x07B1},
        {0x07C0, 0x07EA}, {0x0800, 0x0815}, {0x0840, 0x0858}, {0x0860, 0x086A}, {0x0870, 0x08C9},
        {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28}, {0xFB2A, 0xFDFF}, {0xFE70, 0xFEFC}, {0x10800, 0x10FFF},
        {0x1E800, 0x1EFFF},
    };
    for (const Range& r : ranges)
        if (c >= r.from && c <= r.to) return true;
    return false;
}

bool anyRightToLeft(const QString& text)
{
    // Walks whole code points, since the ranges above U+FFFF would not match the halves of a
    // surrogate pair.
    for (char32_t c : text.toUcs4())
        if (isRightToLeft(c)) return true;
    return false;
}

// The first letter decides: digits and punctuation are passed over, a left-to-right letter leaves
// the part as it is, and a right-to-left one wraps it in a first strong isolate and its closing
// mark. The right-to-left test must come first, because Hebrew and Arabic letters are alphabetic
// too.
QString isolate(const QString& part)
{
    for (char32_t c : part.toUcs4()) {
        if (isRightToLeft(c)) return QChar(0x2068) + part + QChar(0x2069);
        if (isAlphabetic(c)) return part;
    }
    return part;
}

} // namespace

QString newNodeID()
{
    // Ids must be unique, not unguessable: a generator seeded once a thread
    // from the system's randomness makes them without asking the system for
    // each, which a folder of thousands of files did thousands of times.
    thread_local QRandomGenerator64 generator = QRandomGenerator64::securelySeeded();
    std::array<quint64, 2> words{generator.generate(), generator.generate()};
    std::array<char, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    // The masks replace only the fixed bits: 0xA7 becomes 0x47 here, and 0xE5 becomes 0xA5 in the
    // line below.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80); // the standard's variant
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), bytes.size())).toString(QUuid::WithoutBraces);
}

QString displayTitle(const QString& title)
{
    if (!anyRightToLeft(title)) return title;
    QString name = title;
    std::optional<QString> extension;
    const qsizetype dot = title.lastIndexOf(u'.');
    // Greater than zero, so that a leading dot, as in ".name", does not leave an empty name.
    if (dot > 0) {
        const QString after = title.mid(dot + 1);
        bool hasSpace = false;
        for (char32_t c : after.toUcs4())
            if (isWhiteSpace(c)) hasSpace = true;
        // White space after the dot, as in "No. 5 plan", means the dot belongs to the name; so
        // does a dot at the very end.
        if (!after.isEmpty() && !hasSpace) {
            name = title.left(dot);
            extension = after;
        }
    }
    QString result = isolate(name);
    if (extension) result += u'.' + isolate(*extension);
    // A title that starts with a Latin letter and holds Hebrew further on gains no isolates and
    // comes back untouched.
    if (result == title) return title;
    // The left-to-right mark sets the direction of the whole, so a Hebrew name with "pdf" shows
    // the isolated name first and ".pdf" to its right.
    return QChar(0x200E) + result;
}

} // namespace corbelia
