/*
 * Turns picked folders into a proposal of files to link, reading the disk but changing nothing.
 * The library is first copied into a snapshot, so the rest can run off the main thread. From it
 * comes the set of paths already held; a walk of each picked folder then splits its documents into
 * new and held ones. Both are grouped into folders two levels deep, and the held ones serve to
 * find the library folder each group belongs to before they are dropped. The running counts carry
 * on from one picked folder to the next.
 */
#include "onboarding/MacScan.h"

#include "library/DiskPlan.h"
#include "library/Library.h"
#include "library/SQLite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

namespace corbelia {

namespace {

using Folder = MacScan::Proposal::Folder;

// The order in which folders for loose files are laid out. A kind missing here would lose its
// loose files, because `group` goes through this list and not through the kinds it found.
const QStringList kindOrder = {
    QStringLiteral("Documents"), QStringLiteral("Slides"),   QStringLiteral("Spreadsheets"),
    QStringLiteral("Notes"),     QStringLiteral("Pictures"), QStringLiteral("Screenshots"),
};

// Extensions are lower case and without the dot, the form `extensionOf` returns. "Screenshots" has
// no entry: the walk gives that kind to a picture by its name.
const QHash<QString, QString>& kinds()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> out;
        const auto add = [&out](const char* kind, std::initializer_list<const char*> extensions) {
            for (const char* extension : extensions) out.insert(QString::fromLatin1(extension), QString::fromLatin1(kind));
        };
        add("Documents", {"pdf", "doc", "docx", "pages", "rtf", "rtfd", "odt", "tex", "epub"});
        add("Slides", {"ppt", "pptx", "key", "odp"});
        add("Spreadsheets", {"xls", "xlsx", "numbers", "csv", "tsv", "ods"});
        add("Pictures", {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif", "tiff", "webp"});
        add("Notes", {"md", "markdown", "txt"});
        return out;
    }();
    return table;
}

// Folders that stand for one document where they come from.
bool isPackage(const QString& name)
{
    // Compared with case, so a folder "Talk.key" is one document while "Talk.KEY" is walked like
    // any other folder.
    static const QStringList extensions = {QStringLiteral(".pages"), QStringLiteral(".key"),
                                           QStringLiteral(".numbers"), QStringLiteral(".rtfd")};
    for (const QString& extension : extensions)
        if (name.endsWith(extension)) return true;
    return false;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start does not begin an extension: ".txt" has none, while "Report.v2.PDF"
    // gives "pdf".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

// Qt returns an empty canonical path for something that does not exist; the path as given then
// stands in for it.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Tests the path both as written and with its links resolved, but takes the entries of `within` as
// they are, so a caller who needs their resolved form passes it too. The added slash keeps
// "/u/Docs2" from counting as inside "/u/Docs".
bool inside(const QString& path, const QStringList& within)
{
    const QString real = resolved(path);
    for (const QString& p : within)
        for (const QString& q : {path, real})
            if (q == p || q.startsWith(p + u'/')) return true;
    return false;
}

// One document from the walk. `parts` holds the names of the folders between the picked folder and
// the file, and is empty for a file lying directly in it.
struct Found {
    QString path;
    QStringList parts;
    QString kind;
};

// The held files are kept beside the fresh ones because `match` needs them to tell where the
// library put their neighbours.
struct Walked {
    QList<Found> fresh;
    QList<Found> held;
};

// The order the file manager shows: runs of digits by their value, letters
// case aside (the collator of this platform's C locale ignores numbers).
int compareNames(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Two runs of digits are compared as whole numbers: in "Scan 9" and "Scan 10" the runs
        // have one and two digits, so 9 comes first. Comparing lengths avoids converting, so a run
        // too long for an integer still works.
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros aside, a longer run is a larger number.
            while (ei - i > 1 && a[i] == u'0') ++i;
            while (ej - j > 1 && b[j] == u'0') ++j;
            const QStringView x = a.sliced(i, ei - i);
            const QStringView y = b.sliced(j, ej - j);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c;
            // Equal runs are stepped over whole, since `i` and `j` may have stopped at different
            // distances from their ends: "007" and "7" both came down to "7".
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // The name with less left comes first. Names still level here, such as "a1" and "a01", fall to
    // a plain comparison, so different names never count as equal and the order stays fixed.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j ? -1 : 1;
    return a.compare(b);
}

bool nameBefore(const QString& a, const QString& b)
{
    return compareNames(a, b) < 0;
}

QStringView fileName(const QString& path)
{
    // Without a slash the index is -1, and the slice from 0 is the whole string. The view points
    // into `path`, which has to outlive it.
    return QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
}

void sortFiles(QStringList& files)
{
    // Each name is cut from its path once, not at every comparison.
    std::vector<std::pair<QStringView, qsizetype>> keyed;
    // The keys are views into the strings of `files`, so the list stays untouched until the sorted
    // copy is complete.
    keyed.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) keyed.emplace_back(fileName(files[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareNames(a.first, b.first) < 0; });
    QStringList sorted;
    sorted.reserve(files.size());
    for (const auto& [name, i] : keyed) sorted.append(files[i]);
    files = std::move(sorted);
}

// Gives every proposed folder a fresh id and sorted files. `into` stays empty until `match` finds
// a library folder for it.
Folder folderNamed(const QString& name, QStringList files = {}, QList<Folder> subfolders = {})
{
    sortFiles(files);
    return Folder{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name, files, subfolders, std::nullopt};
}

// Walks one picked folder, depth first. It holds references to the caller's sets, flag and
// counters, so it must not outlive them, and `run` moves the result out, so an instance serves for
// one run.
class Walk {
public:
    Walk(const QString& top, const QSet<QString>& known, const QStringList& exclusions, const std::atomic<bool>& stop,
         const std::function<void(int)>& report, int& looked, int& already)
        : m_top(QDir::cleanPath(top)), m_real(resolved(m_top)), m_known(known), m_exclusions(exclusions), m_stop(stop),
          m_report(report), m_looked(looked), m_already(already)
    {
    }

    Walked run()
    {
        struct stat st;
        // This `stat` follows links, so a picked folder may itself be a link, unlike the entries
        // below it. Its device number is what later keeps the walk on one file system.
        if (::stat(QFile::encodeName(m_top).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        m_device = st.st_dev;
        descend(m_top, {});
        return std::move(m_out);
    }

private:
    // False once the walk is to end.
    bool descend(const QString& folder, const QStringList& parts)
    {
        const QByteArray where = QFile::encodeName(folder);
        DIR* dir = ::opendir(where.constData());
        // A folder that can't be opened is passed over; true lets the walk go on with its
        // siblings.
        if (!dir) return true;
        struct Entry {
            QByteArray name;
            unsigned char type;
        };
        // The entries are read in full and the handle closed before going deeper, so nesting does
        // not pile up open directories. Dropping names with a leading dot also drops "." and "..",
        // which would otherwise send the walk round in circles.
        std::vector<Entry> entries;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') entries.push_back({QByteArray(entry->d_name), entry->d_type});
        ::closedir(dir);
        // The enumerator's order is the folder's sorted order here, so runs
        // and the limit's cut are the same each time.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        for (const Entry& entry : entries) {
            if (m_stop.load(std::memory_order_relaxed)) return false;
            // The directory's own word on each entry's type spares a stat
            // of every file: only folders (for their volume) and pictures
            // (for their size) need one, and entries of a file system that
            // does not say.
            struct stat st;
            int statted = 0; // 1 read, -1 unreadable
            // Fills `st` at most once an entry and remembers a failure too. `st` may be read only
            // after this has returned true.
            const auto statOnce = [&] {
                if (!statted) statted = ::lstat((where + '/' + entry.name).constData(), &st) == 0 ? 1 : -1;
                return statted > 0;
            };
            unsigned char type = entry.type;
            if (type == DT_UNKNOWN) {
                if (!statOnce()) continue;
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            // Neither a linked file nor a linked folder is followed.
            if (type != DT_DIR && type != DT_REG) continue;
            const QString name = QFile::decodeName(entry.name);
            if (type == DT_DIR && !isPackage(name)) {
                const QString path = folder + u'/' + name;
                // `statOnce` has to come first, as the tests after it read `st`. The exclusions
                // need only an exact match here: a folder left out is never entered, so nothing
                // below it comes up.
                if (!statOnce() || S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_dev != m_device || MacScan::isSkippedFolder(name) ||
                    name.endsWith(QStringLiteral(".app")) || name.endsWith(QStringLiteral(".photoslibrary")) ||
                    m_exclusions.contains(path) || QFileInfo::exists(path + QStringLiteral("/.corbelia/library.sqlite")))
                    continue;
                if (!descend(path, parts + QStringList{name})) return false;
                continue;
            }
            // Counts files of every type, and packages, before any filter, so `looked` is usually
            // well above the number suggested.
            ++m_looked;
            if (m_report && m_looked % 250 == 0) m_report(m_looked);
            std::optional<QString> kind = MacScan::kindOf(name);
            if (!kind || DiskPlan::isJunk(name)) continue;
            if (*kind == u"Pictures") {
                // The size limit itself is allowed: a picture of 20000 bytes stays, one of 19999
                // goes. The size is read before the name is tested, so small screenshots go too.
                if (type == DT_DIR || !statOnce() || !S_ISREG(st.st_mode) || st.st_size < MacScan::smallestPicture) continue;
                if (MacScan::isScreenshot(name)) kind = QStringLiteral("Screenshots");
            }
            const QString path = folder + u'/' + name;
            if (const std::optional<QString> held = alreadyPath(path)) {
                ++m_already;
                m_out.held.append(Found{*held, parts, *kind});
                continue;
            }
            m_out.fresh.append(Found{path, parts, *kind});
            // False ends every level of the recursion at once. Only fresh files count towards the
            // limit; held ones come on top.
            if (m_out.fresh.size() >= MacScan::limit) return false;
        }
        return true;
    }

    // Returns the path in the spelling the library has, because `LibraryIndex` is searched with it
    // later. If the picked "/u/Docs" is a link to "/data/Docs", then "/u/Docs/a.pdf" is also
    // looked for as "/data/Docs/a.pdf".
    std::optional<QString> alreadyPath(const QString& path) const
    {
        if (m_known.isEmpty()) return std::nullopt;
        if (m_known.contains(path)) return path;
        if (m_real != m_top && path.startsWith(m_top + u'/')) {
            const QString there = m_real + path.mid(m_top.size());
            if (m_known.contains(there)) return there;
        }
        return std::nullopt;
    }

    QString m_top;
    QString m_real;
    const QSet<QString>& m_known;
    const QStringList& m_exclusions;
    const std::atomic<bool>& m_stop;
    const std::function<void(int)>& m_report;
    int& m_looked;
    int& m_already;
    dev_t m_device = 0;
    Walked m_out;
};

// Lays the files out by the first two folder names on their way, and deeper levels fold into the
// second: "Work/Plans/Old/a.pdf" under a picked "Docs" lands in Docs, Work, Plans. Files lying
// loose in the picked folder are gathered by kind.
std::optional<Folder> group(const QList<Found>& found, const QString& top)
{
    if (found.isEmpty()) return std::nullopt;
    struct First {
        QStringList files;
        std::map<QString, QStringList> second;
    };
    QHash<QString, First> firsts;
    QHash<QString, QStringList> loose;
    for (const Found& f : found) {
        if (f.parts.isEmpty())
            loose[f.kind].append(f.path);
        else if (f.parts.size() == 1)
            firsts[f.parts[0]].files.append(f.path);
        else
            firsts[f.parts[0]].second[f.parts[1]].append(f.path);
    }
    const QString topName = QDir::cleanPath(top).section(u'/', -1);
    // With nothing but loose files of one kind, a folder for that kind would be the only thing
    // inside, so the files go straight into the top one.
    if (firsts.isEmpty() && loose.size() == 1) return folderNamed(topName, loose.begin().value());
    // A hash gives its keys in no fixed order, so they are sorted here. The second level comes
    // from a map, yet is sorted again so that "Week 9" stands before "Week 10".
    QStringList firstNames = firsts.keys();
    std::sort(firstNames.begin(), firstNames.end(), nameBefore);
    QList<Folder> subfolders;
    for (const QString& name : firstNames) {
        const First& first = firsts[name];
        QStringList secondNames;
        for (const auto& [second, files] : first.second) secondNames.append(second);
        std::sort(secondNames.begin(), secondNames.end(), nameBefore);
        QList<Folder> seconds;
        for (const QString& second : secondNames) seconds.append(folderNamed(second, first.second.at(second)));
        subfolders.append(folderNamed(name, first.files, seconds));
    }
    for (const QString& kind : kindOrder)
        if (loose.contains(kind)) subfolders.append(folderNamed(kind, loose[kind]));
    return folderNamed(topName, {}, subfolders);
}

// Where the library already holds some of a proposed folder: the paths of
// linked files and their items, and the live folders under each parent.
struct LibraryIndex {
    QHash<QString, QString> paths;
    // Points into the snapshot given to `lookThrough`, which must outlive this index.
    const QHash<QString, Node>* nodes = nullptr;
    QHash<QString, QList<Node>> folders;

    // None when the path isn't held in the indexed space, and also when its item lies at the top
    // level and so has no parent.
    std::optional<QString> parentOf(const QString& path) const
    {
        const auto id = paths.find(path);
        if (id == paths.end()) return std::nullopt;
        const auto node = nodes->find(*id);
        if (node == nodes->end() || !node->parentID) return std::nullopt;
        return QString(*node->parentID);
    }
};

// Only a strictly higher count replaces the best, so on a tie the id seen first wins: A, B, B, A
// gives A. An empty list gives none.
std::optional<QString> mostCommon(const QStringList& ids)
{
    std::optional<QString> best;
    qsizetype count = 0;
    for (const QString& id : ids)
        if (const qsizetype n = ids.count(id); n > count) {
            best = id;
            count = n;
        }
    return best;
}

// Adds one entry for each held file at any depth, repeats included, since `mostCommon` counts them
// as votes.
void heldParents(const Folder& folder, const QSet<QString>& held, const LibraryIndex& index, QStringList& out)
{
    for (const QString& file : folder.files)
        if (held.contains(file))
            if (const auto parent = index.parentOf(file)) out.append(*parent);
    for (const Folder& sub : folder.subfolders) heldParents(sub, held, index, out);
}

// Finds the library folder for a proposed one, then strips what is already held. The parents of
// the folder's own held files decide first; failing that, held files further down do, and for a
// subfolder at last its title. Returns none when nothing new is left.
std::optional<Folder> match(Folder folder, const std::optional<QString>& parent, bool top, const QSet<QString>& held,
                            const LibraryIndex& index)
{
    const QHash<QString, Node>& nodes = *index.nodes;
    QStringList own;
    for (const QString& file : folder.files)
        if (held.contains(file))
            if (const auto p = index.parentOf(file)) own.append(*p);
    std::optional<QString> into = mostCommon(own);
    // A subfolder whose parent found no match has no place to search under, so it gets only the
    // vote of its own files.
    if (!into && (top || parent)) {
        QStringList all;
        heldParents(folder, held, index, all);
        QStringList collected;
        for (QString id : all) {
            bool done = false;
            // Climbs from each held file's parent: for the top folder up to the outermost one, for
            // a subfolder up to the one directly under the matched parent. If "Docs" is matched
            // and a file lies in Docs, Work, Plans, the climb goes from Plans to Work and collects
            // Work. The bound ends it should parent links form a loop.
            for (int step = 0; step < 512 && !done; ++step) {
                const auto node = nodes.find(id);
                if (top) {
                    if (node == nodes.end() || !node->parentID) {
                        collected.append(id);
                        done = true;
                    } else
                        id = *node->parentID;
                } else {
                    if (node == nodes.end() || !node->parentID) break;
                    if (*node->parentID == *parent) {
                        collected.append(id);
                        done = true;
                    } else
                        id = *node->parentID;
                }
            }
        }
        into = mostCommon(collected);
        // No held file pointed anywhere, so a folder directly under the matched parent with the
        // same title will do, whatever its case: "invoices" fits "Invoices".
        if (!into && !top)
            for (const Node& candidate : index.folders.value(*parent))
                if (QString::compare(candidate.title, folder.name, Qt::CaseInsensitive) == 0) {
                    into = candidate.id;
                    break;
                }
    }
    if (into) {
        folder.into = into;
        // The proposal then shows the title the library uses, which can differ from the name on
        // disk.
        if (const auto node = nodes.find(*into); node != nodes.end()) folder.name = node->title;
    }
    // Held files are removed only now, after their votes have been counted.
    QStringList kept;
    for (const QString& file : folder.files)
        if (!held.contains(file)) kept.append(file);
    folder.files = kept;
    QList<Folder> subs;
    // Each subfolder is matched against this folder's `into`, which therefore has to be settled by
    // this point.
    for (const Folder& sub : folder.subfolders)
        if (std::optional<Folder> m = match(sub, folder.into, false, held, index)) subs.append(*m);
    folder.subfolders = subs;
    if (folder.files.isEmpty() && folder.subfolders.isEmpty()) return std::nullopt;
    return folder;
}

} // namespace

// Goes by the name alone and never returns "Screenshots": "Screenshot 1.png" is "Pictures" here.
std::optional<QString> MacScan::kindOf(const QString& name)
{
    const auto it = kinds().find(extensionOf(name));
    if (it == kinds().end()) return std::nullopt;
    return *it;
}

bool MacScan::isScreenshot(const QString& name)
{
    // Anchored at the start: "Screen Shot 4.png" matches, "My screenshot.png" does not.
    static const QRegularExpression pattern(QStringLiteral("^(screen ?shot|cleanshot|screenshot)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// Compares the whole name with its case, so "build" is skipped while "Build" and "builds" are
// walked. The picked folder itself is not put to this test, only those below it.
bool MacScan::isSkippedFolder(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("Library"),       QStringLiteral("Applications"),     QStringLiteral("System"),
        QStringLiteral("node_modules"),  QStringLiteral("site-packages"),    QStringLiteral("dist-packages"),
        QStringLiteral("venv"),          QStringLiteral(".venv"),            QStringLiteral("__pycache__"),
        QStringLiteral("Pods"),          QStringLiteral("DerivedData"),      QStringLiteral("build"),
        QStringLiteral("dist"),          QStringLiteral("target"),           QStringLiteral("vendor"),
        QStringLiteral("bower_components"), QStringLiteral("Caches"),        QStringLiteral("cache"),
        QStringLiteral(".cache"),        QStringLiteral("tmp"),              QStringLiteral("Trash"),
        QStringLiteral(".Trash"),
    };
    return names.contains(name);
}

QStringList MacScan::cleaned(const QStringList& picked)
{
    QStringList paths;
    for (const QString& p : picked) paths.append(QDir::cleanPath(p));
    QStringList out;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // Of repeats the first stays: "/u/Docs/", "/u/Docs/Work" and "/u/Docs" come down to
        // "/u/Docs". As `inside` resolves links, a link picked together with its target goes and
        // the target stays.
        bool drop = paths.indexOf(paths[i]) < i;
        for (qsizetype j = 0; j < paths.size() && !drop; ++j)
            if (paths[j] != paths[i] && inside(paths[i], {paths[j]})) drop = true;
        if (!drop) out.append(paths[i]);
    }
    return out;
}

MacScan::Snapshot MacScan::snapshot(const Library& library)
{
    Snapshot out;
    out.root = library.root();
    out.nodes = library.nodes();
    // Only the first space is kept, so library folders of other spaces are not offered as a match.
    if (!library.spaces().empty()) out.spaceID = library.spaces().front().id;
    if (SQLite* db = library.db()) {
        try {
            const auto rows = db->query<std::pair<QString, QString>>(
                QStringLiteral("SELECT node_id, path FROM edit_originals"), {},
                [](SQLite::Statement& row) { return std::pair{row.string(0), row.string(1)}; });
            for (const auto& row : rows) out.editOriginals.append(row);
        } catch (const std::exception&) {
            // Without the list only linked files tell what is held.
        }
    }
    return out;
}

MacScan::Proposal MacScan::lookThrough(const QStringList& picked, const Snapshot& library,
                                       const std::atomic<bool>& stop, const std::function<void(int)>& report)
{
    // Without a library root there is nothing to leave out: an empty path
    // would count every absolute path as inside it.
    const QStringList exclusions =
        library.root.isEmpty() ? QStringList() : QStringList{QDir::cleanPath(library.root), resolved(library.root)};
    QSet<QString> known;
    // Files from every space count as held, but not those in the trash, so a trashed file can be
    // suggested again.
    for (const Node& node : library.nodes)
        if (node.kind == NodeKind::file && node.path && node.path->startsWith(u'/') &&
            !Library::isTrashed(node.id, library.nodes))
            known.insert(*node.path);
    for (const auto& [id, path] : library.editOriginals)
        if (library.nodes.contains(id) && !Library::isTrashed(id, library.nodes)) known.insert(path);

    // Unlike `known`, the index covers just the snapshot's space: a file held in another one is
    // left out of the proposal but has no vote on where its folder goes. With nothing held there
    // is nothing to match, and the index stays empty.
    LibraryIndex index;
    index.nodes = &library.nodes;
    if (!known.isEmpty()) {
        for (const Node& node : library.nodes) {
            if (!library.spaceID || node.spaceID != *library.spaceID || Library::isTrashed(node.id, library.nodes))
                continue;
            if (node.kind == NodeKind::folder && node.parentID) index.folders[*node.parentID].append(node);
            if (node.kind == NodeKind::file && node.path && node.path->startsWith(u'/')) index.paths.insert(*node.path, node.id);
        }
        for (const auto& [id, path] : library.editOriginals) {
            const auto node = library.nodes.find(id);
            if (node != library.nodes.end() && library.spaceID && node->spaceID == *library.spaceID &&
                !Library::isTrashed(id, library.nodes))
                index.paths.insert(path, id);
        }
    }

    Proposal out;
    for (const QString& top : cleaned(picked)) {
        if (stop.load()) break;
        if (inside(top, exclusions)) continue;
        // A walk stopped midway still returns what it had found, and that goes into the proposal.
        Walked walked = Walk(top, known, exclusions, stop, report, out.looked, out.already).run();
        // A list as long as the limit means that the walk ended there, so the folder's name is
        // noted for the caller.
        if (walked.fresh.size() >= limit) out.cut.append(top.section(u'/', -1));
        if (walked.fresh.isEmpty()) continue;
        // The held files are grouped along with the fresh ones so that they land in the same
        // proposed folders, where `match` can read their parents and then remove them.
        std::optional<Folder> folder = group(walked.fresh + walked.held, top);
        if (folder && !known.isEmpty()) {
            QSet<QString> held;
            for (const Found& f : walked.held) held.insert(f.path);
            folder = match(*folder, std::nullopt, true, held, index);
        }
        if (!folder) continue;
        out.folders.append(*folder);
        out.suggested += static_cast<int>(walked.fresh.size());
    }
    return out;
}

} // namespace corbelia
