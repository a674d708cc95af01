/*
 * Checks that a folder tree read from disk turns into the right steps for a library that remembers
 * its items by id, path, identity, size and time. Walking or listing a folder gives a listing,
 * which maps the path of each folder that was read to its child entries, and planning compares
 * that listing with the known items to give ordered actions and folders to recheck. The first
 * tests cover the naming rules, the next ones scan real temporary folders, and the planning tests
 * use hand-built entries so that identities and times are exact. The last test runs scan and plan
 * together after real renames, edits and deletions. Throughout, a folder without a key counts as
 * unread, while a key with an empty list means that the folder was read and holds nothing to show.
 */
#include "library/DiskPlan.h"
#include "platform/FileIdentity.h"
#include "platform/Volume.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corbelia {

using Entry = DiskPlan::Entry;
using Known = DiskPlan::Known;
using Action = DiskPlan::Action;

// GoogleTest finds this printer through the namespace of its argument, so it must stay in
// corbelia. Inside the unnamed namespace below it would not be found, and failures would show raw
// bytes instead of paths.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "Entry(" << e.path.toStdString() << (e.folder ? ", folder" : "") << ", inode " << e.inode << ", size "
        << e.size << ", t " << e.modified.seconds << (e.generated ? ", generated" : "") << ")";
}

void PrintTo(const Action& a, std::ostream* os)
{
    // The number of the kind is the index into this table, so the strings must stay in the order
    // of Action::Kind, and a new kind needs a string here as well.
    static const char* kinds[] = {"changed", "identity", "moved", "restored", "added", "removed"};
    *os << kinds[static_cast<int>(a.kind)] << "(" << a.id.toStdString() << ", ";
    // The call picks the Entry printer above, so that one has to be declared first. A removal is
    // built from an id alone and prints an entry with nothing useful in it.
    PrintTo(a.entry, os);
    *os << ")";
}

namespace {

// The default size 10 and time 1000 equal those of knownFile(), so a disk entry and a known item
// with the same path and inode produce no action unless a test changes a value.
Entry file(const QString& path, quint64 inode, qint64 size = 10, double modified = 1000)
{
    return Entry{path, false, inode, size, Date{modified}, false};
}

// The size is 0 because that is also what a scan reports for a folder.
Entry folder(const QString& path, quint64 inode, double modified = 1000)
{
    return Entry{path, true, inode, 0, Date{modified}, false};
}

// An empty optional stands for a value the library has not stored, which the plan treats
// differently from a stored value that does not match.
Known knownFile(const QString& id, const QString& path, std::optional<quint64> inode, std::optional<qint64> size = 10,
                std::optional<Date> modified = Date{1000})
{
    return Known{id, path, false, inode, size, modified};
}

// Folders carry no stored size. The time is the default of folder(), though a differing folder
// time leads to no action anyway.
Known knownFolder(const QString& id, const QString& path, std::optional<quint64> inode)
{
    return Known{id, path, true, inode, std::nullopt, Date{1000}};
}

// Plans a final pass over `listing` with the folders of `known` (and the top) as the known folders.
DiskPlan::Result finalPlan(const DiskPlan::Listing& listing, const QList<Known>& known,
                           const QHash<quint64, QString>& restorable = {}, bool ignoresCase = false)
{
    // The null path is the top folder. It has no Known item of its own, so it is put in by hand;
    // without it nothing directly below the top would be planned.
    QSet<QString> folders{QString()};
    // Folder paths go in as keys made with the same case rule that the plan is given, so "Notes"
    // goes in as "notes" when case is ignored.
    for (const Known& k : known)
        if (k.folder) folders.insert(DiskPlan::pathKey(k.path, ignoresCase));
    // The true argument marks the pass as final, so moves, arrivals and removals become actions
    // instead of folders to recheck.
    return DiskPlan::plan(listing, known, restorable, folders, true, ignoresCase);
}

// A real folder tree in a temporary folder.
class Tree {
public:
    // A constructor cannot use the ASSERT macros, because they return from the function on
    // failure, so this failure is recorded and the test runs on.
    Tree() { EXPECT_TRUE(m_dir.isValid()); }
    QString root() const { return m_dir.path(); }
    QString at(const QString& rel) const { return root() + u'/' + rel; }
    // Missing parents are created too, and a folder that already exists is no error.
    void mkdir(const QString& rel) const { ASSERT_TRUE(QDir().mkpath(at(rel))); }
    void write(const QString& rel, const QByteArray& bytes = "x") const
    {
        // The parent folders come first, so a test can write "Notes/Sub/deep.txt" without creating
        // the folders itself. Writing to an existing file replaces its content.
        QDir().mkpath(QFileInfo(at(rel)).path());
        ASSERT_TRUE(test::writeFile(at(rel), bytes));
    }
    // Call this after write(), since writing sets the modification time to the present again.
    void setTime(const QString& rel, double seconds) const
    {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
        // The whole seconds are taken off and the rest becomes nanoseconds: 1234.5 gives 1234 s
        // and 500000000 ns. Tests that compare times exactly use fractions such as .5, which a
        // double holds without rounding.
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((seconds - static_cast<double>(times[0].tv_sec)) * 1e9);
        // With AT_SYMLINK_NOFOLLOW a symbolic link gets the time itself and its target is left
        // alone.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at(rel)).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // The identity comes from the same source that the scan results are compared with. A missing
    // item fails the test and gives 0, since a function that returns a value cannot use ASSERT.
    quint64 inode(const QString& rel) const
    {
        const auto identity = FileIdentity::of(at(rel));
        EXPECT_TRUE(identity) << rel.toStdString();
        return identity ? identity->fileIdentifier() : 0;
    }
    void rename(const QString& from, const QString& to) const
    {
        // The system call keeps the file and its inode, and it fails between file systems.
        // QFile::rename could fall back to a copy there, which would be a new file with another
        // identity.
        ASSERT_EQ(::rename(QFile::encodeName(at(from)).constData(), QFile::encodeName(at(to)).constData()), 0);
    }

private:
    // The folder and what is in it are deleted when the Tree goes out of scope, so each test
    // starts with an empty one.
    QTemporaryDir m_dir;
};

// Removes a tree through folder descriptors, so that paths longer than the
// system opens are removed too.
void removeTree(int parent, const char* name)
{
    // Opening relative to the parent descriptor keeps the path given to the system one name long
    // at any depth. O_NOFOLLOW makes a symbolic link fail to open, so the folder it points to is
    // not emptied.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) return;
    // The stream takes over the descriptor, and closedir() closes both. Until then fd also serves
    // as the parent for the calls in the loop, so it must not be closed earlier.
    DIR* dir = ::fdopendir(fd);
    while (const dirent* item = ::readdir(dir)) {
        // Skips "." and "..", without which the recursion would enter the folder again or climb
        // out of it. Other names that begin with a dot, such as ".git", are still removed.
        if (item->d_name[0] == '.' && (!item->d_name[1] || (item->d_name[1] == '.' && !item->d_name[2]))) continue;
        if (item->d_type == DT_DIR)
            removeTree(fd, item->d_name);
        else
            ::unlinkat(fd, item->d_name, 0);
    }
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Sorting makes the result independent of the order in which the system returns names. It goes by
// character code, so expected lists put capitals first: "Notes" comes before "app".
QStringList pathsIn(const QList<Entry>& entries)
{
    QStringList paths;
    for (const Entry& e : entries) paths.append(e.path);
    paths.sort();
    return paths;
}

// The pointer leads into the data of the given list. When that list is a temporary from
// listing.value(), the pointer stays good only as long as the listing, which shares the same data,
// is alive and unchanged.
const Entry* find(const QList<Entry>& entries, const QString& path)
{
    for (const Entry& e : entries)
        if (e.path == path) return &e;
    return nullptr;
}

// --- Names and folders the library never shows

TEST(DiskPlanRules, JunkNames)
{
    // Endings match in any letter case and only at the very end, so "x.Tmp" is junk but
    // "a.tmp.txt" is not, nor is "tmp" without its dot. At the start only "~$" counts, so
    // "~report.docx" stays while "a$~" goes for its last character. "Icon" is junk only with the
    // carriage return as its last character.
    const struct {
        const char* name;
        bool junk;
    } cases[] = {
        {"~$report.docx", true}, {"draft~", true},        {"notes.sb-12ab", true}, {"movie.mp4.crdownload", true},
        {"data.PART", true},     {"Icon\r", true},        {".DS_Store", true},     {"a.partial", true},
        {"setup.download", true}, {"x.Tmp", true},        {"a.tmp.txt", false},    {"report~1.pdf", false},
        {"Icon", false},         {"Icon\r.txt", false},   {"notes", false},        {"tmp", false},
        {"~report.docx", false}, {"a$~", true},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskPlan::isJunk(QString::fromUtf8(c.name)), c.junk) << c.name;
}

TEST(DiskPlanRules, GeneratedFoldersMatchExactlyAndVenvNeedsItsMarker)
{
    Tree tree;
    // "venv" and "Venv" become two folders only on a volume that tells letter case apart, which a
    // scan test below checks for the temporary folder.
    for (const char* name : {"node_modules", "__pycache__", "Pods", "DerivedData", "venv", "Venv", "NODE_MODULES"})
        tree.mkdir(QString::fromUtf8(name));
    const auto generated = [&](const char* name) {
        // The name alone settles most cases. The full path is needed for venv, which is decided by
        // what the folder contains.
        return DiskPlan::isGenerated(QString::fromUtf8(name), tree.at(QString::fromUtf8(name)));
    };
    EXPECT_TRUE(generated("node_modules"));
    EXPECT_TRUE(generated("__pycache__"));
    EXPECT_TRUE(generated("Pods"));
    EXPECT_TRUE(generated("DerivedData"));
    // The folder exists but has no pyvenv.cfg yet, so it could be an ordinary folder of the user
    // that happens to have this name.
    EXPECT_FALSE(generated("venv"));
    EXPECT_FALSE(generated("Venv"));
    EXPECT_FALSE(generated("NODE_MODULES"));
    tree.mkdir(QStringLiteral("venv/pyvenv.cfg")); // any kind of item of that name counts
    EXPECT_TRUE(generated("venv"));
}

TEST(DiskPlanRules, InsideGeneratedTestsAncestorsOnly)
{
    Tree tree;
    tree.mkdir(QStringLiteral("tools/venv/lib"));
    // Nothing under "app" exists on disk here, so node_modules is recognised by its name alone.
    EXPECT_TRUE(DiskPlan::isInsideGenerated(u"app/node_modules/x/index.js", tree.root()));
    // The last component is not tested, because a generated folder is itself an item of its parent
    // and only what lies below it is hidden.
    EXPECT_FALSE(DiskPlan::isInsideGenerated(u"app/node_modules", tree.root()));
    EXPECT_FALSE(DiskPlan::isInsideGenerated(u"tools/venv/lib/x.txt", tree.root()));
    // Adding the marker turns the answer for the same path around, so the folder has to be looked
    // at anew on each call.
    tree.write(QStringLiteral("tools/venv/pyvenv.cfg"));
    EXPECT_TRUE(DiskPlan::isInsideGenerated(u"tools/venv/lib/x.txt", tree.root()));
    EXPECT_FALSE(DiskPlan::isInsideGenerated(u"tools/venv", tree.root()));
    // A part of a longer text, with empty components dropped.
    const QString longer = QStringLiteral("event:/a//Pods/b.txt");
    // Dropping the six characters of "event:" leaves "/a//Pods/b.txt", whose components are "a",
    // "Pods" and "b.txt". The leading and the doubled slash must not count as names.
    EXPECT_TRUE(DiskPlan::isInsideGenerated(QStringView(longer).mid(6), tree.root()));
    EXPECT_FALSE(DiskPlan::isInsideGenerated(u"", tree.root()));
}

TEST(DiskPlanRules, PathParts)
{
    EXPECT_EQ(DiskPlan::parentPath(u"a/b/c"_qs), u"a/b"_qs);
    // A name without a slash lies in the top folder, whose path is the empty string and which is
    // also the top's key in a listing.
    EXPECT_EQ(DiskPlan::parentPath(u"c"_qs), QString());
    // For an item directly below the root the slash is kept, since an empty result would mean the
    // top of the library instead.
    EXPECT_EQ(DiskPlan::parentPath(u"/c"_qs), u"/"_qs);
    EXPECT_EQ(DiskPlan::name(u"a/b/c"_qs), u"c"_qs);
    EXPECT_EQ(DiskPlan::name(u"c"_qs), u"c"_qs);
    // On a case-sensitive volume the key is the path as it stands, so names that differ only in
    // case keep separate keys.
    EXPECT_EQ(DiskPlan::pathKey(u"Notes/Ä.txt"_qs, false), u"Notes/Ä.txt"_qs);
    // Where the volume ignores case: composed, then lower-cased.
    EXPECT_EQ(DiskPlan::pathKey(QStringLiteral("Notes/A\u0308.TXT"), true), QStringLiteral("notes/\u00e4.txt"));
}

// --- The scans, on real folders

TEST(DiskPlanScan, WalkReadsTreesAndCutsOffWhatIsNeverShown)
{
    Tree tree;
    tree.write(QStringLiteral("Notes/a.txt"), "hello");
    tree.mkdir(QStringLiteral("Notes/Empty"));
    // The whole .git folder must be missing from the result, both as an entry of Notes and as a
    // key.
    tree.write(QStringLiteral("Notes/.git/config"));
    tree.write(QStringLiteral("Notes/~$draft.docx"));
    tree.write(QStringLiteral("Notes/movie.mp4.crdownload"));
    tree.write(QStringLiteral("Notes/junk.sb-1/inner.txt")); // a junk folder hides its subtree
    tree.write(QStringLiteral("app/node_modules/pkg/index.js"));
    // The marker makes this venv a generated folder, so it is listed in "app" but not entered.
    tree.write(QStringLiteral("app/venv/pyvenv.cfg"));
    tree.write(QStringLiteral("app/venv/lib/site.py"));
    tree.write(QStringLiteral("top.md"), "123");
    ASSERT_EQ(::symlink("Notes", QFile::encodeName(tree.at(QStringLiteral("link"))).constData()), 0);
    // Done after the last write to the file, so that the exact time can be compared below.
    tree.setTime(QStringLiteral("Notes/a.txt"), 1234.5);

    const DiskPlan::Listing listing = DiskPlan::walk({QString()}, tree.root());
    QStringList keys = listing.keys();
    keys.sort();
    // Folders that were read have a key, even the empty one. The two generated folders and the
    // junk folder have none, because the walk does not go into them.
    EXPECT_EQ(keys, (QStringList{QString(), u"Notes"_qs, u"Notes/Empty"_qs, u"app"_qs}));
    EXPECT_EQ(pathsIn(listing.value(QString())), (QStringList{u"Notes"_qs, u"app"_qs, u"link"_qs, u"top.md"_qs}));
    EXPECT_EQ(pathsIn(listing.value(u"Notes"_qs)), (QStringList{u"Notes/Empty"_qs, u"Notes/a.txt"_qs}));
    // value() would also give an empty list for a missing key, so this says something only
    // together with the check of the keys above.
    EXPECT_TRUE(listing.value(u"Notes/Empty"_qs).isEmpty());
    EXPECT_EQ(pathsIn(listing.value(u"app"_qs)), (QStringList{u"app/node_modules"_qs, u"app/venv"_qs}));

    const QList<Entry> notes = listing.value(u"Notes"_qs);
    const Entry* a = find(notes, u"Notes/a.txt"_qs);
    ASSERT_TRUE(a);
    // The five bytes are the text "hello". The time keeps its half second, so the scan does not
    // round to whole seconds.
    EXPECT_EQ(*a, (Entry{u"Notes/a.txt"_qs, false, tree.inode(u"Notes/a.txt"_qs), 5, Date{1234.5}, false}));
    const Entry* empty = find(notes, u"Notes/Empty"_qs);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->folder);
    EXPECT_EQ(empty->size, 0);
    EXPECT_FALSE(empty->generated);
    // Generated folders keep their entry and carry the flag, which lets the plan recognise one
    // that is already known without adding new ones.
    for (const Entry& e : listing.value(u"app"_qs)) EXPECT_TRUE(e.generated && e.folder) << e.path.toStdString();
    // A symbolic link is read as itself and not followed.
    const Entry* link = find(listing.value(QString()), u"link"_qs);
    ASSERT_TRUE(link);
    // The link points to a folder, but reading it as a folder would show the contents of Notes a
    // second time.
    EXPECT_FALSE(link->folder);

    // A walked subfolder's paths begin with its path as given.
    const DiskPlan::Listing sub = DiskPlan::walk({u"Notes"_qs}, tree.root());
    EXPECT_EQ(pathsIn(sub.value(u"Notes"_qs)), (QStringList{u"Notes/Empty"_qs, u"Notes/a.txt"_qs}));
    EXPECT_TRUE(sub.contains(u"Notes/Empty"_qs));
    // The walk covers the given folder and what is below it, so the top stays unread and the plan
    // draws no conclusions about it.
    EXPECT_FALSE(sub.contains(QString()));

    // Missing folders and files get no key.
    EXPECT_TRUE(DiskPlan::walk({u"missing"_qs, u"top.md"_qs}, tree.root()).isEmpty());
}

TEST(DiskPlanScan, AFolderThatCannotBeReadHasNoKeyButKeepsItsEntry)
{
    // Beyond the longest path the system opens, a folder's status still reads
    // through its parent but the folder itself cannot be opened; this works
    // for every user, root included.
    Tree tree;
    tree.mkdir(QStringLiteral("Deep"));
    // One name of 250 bytes is within the usual limit of 255, so only the length of the whole path
    // becomes a problem.
    const QByteArray longName(250, 'd');
    int fd = ::open(QFile::encodeName(tree.at(u"Deep"_qs)).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    QString relative = u"Deep"_qs;
    // Each level adds 251 bytes with its slash, so 18 levels come to 4518, which is more than a
    // PATH_MAX of 4096. The folders are made through descriptors because one call with the full
    // path would fail at that length.
    for (int level = 0; level < 18; ++level) {
        ASSERT_EQ(::mkdirat(fd, longName.constData(), 0755), 0);
        const int next = ::openat(fd, longName.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The old descriptor is closed before this check, so a failure here leaves none open.
        ASSERT_GE(next, 0);
        fd = next;
        relative += u'/' + QString::fromLatin1(longName);
    }
    ::close(fd);
    const DiskPlan::Listing listing = DiskPlan::walk({u"Deep"_qs}, tree.root());
    ASSERT_TRUE(listing.contains(u"Deep"_qs));
    // Somewhere down the chain a folder is listed in its parent without a key of its own.
    QString path = u"Deep"_qs;
    // Follows the single child of each level until a folder has an entry in its parent but no key,
    // which is the first one that could not be opened.
    while (listing.contains(path)) {
        const QList<Entry> children = listing.value(path);
        // Guards the first() below, which must not be called on an empty list.
        ASSERT_EQ(children.size(), 1);
        path = children.first().path;
    }
    // PATH_MAX counts the closing null byte, so the longest path that opens has PATH_MAX - 1 bytes
    // and the first unreadable folder must be longer than that.
    EXPECT_GT(QFile::encodeName(tree.at(path)).size(), PATH_MAX - 1);
    removeTree(AT_FDCWD, QFile::encodeName(tree.at(u"Deep"_qs)).constData());
}

TEST(DiskPlanScan, AFolderWithoutPermissionHasNoKey)
{
    // Root can read a folder whatever its mode is, so the checks below hold only for an ordinary
    // user.
    if (test::ranAsUnprivileged()) return;
    Tree tree;
    tree.write(QStringLiteral("Open/Locked/secret.txt"));
    // Mode 0 blocks reading the folder itself, while its status can still be read through "Open".
    ASSERT_EQ(::chmod(QFile::encodeName(tree.at(u"Open/Locked"_qs)).constData(), 0), 0);
    const DiskPlan::Listing listing = DiskPlan::walk({u"Open"_qs}, tree.root());
    EXPECT_EQ(pathsIn(listing.value(u"Open"_qs)), QStringList{u"Open/Locked"_qs});
    // An empty list here would tell the plan that secret.txt is gone and lead to its removal.
    // Without a key the children are left as they are.
    EXPECT_FALSE(listing.contains(u"Open/Locked"_qs));
    ::chmod(QFile::encodeName(tree.at(u"Open/Locked"_qs)).constData(), 0755);
}

TEST(DiskPlanScan, ListReadsDirectChildrenOfFoldersOnly)
{
    Tree tree;
    tree.write(QStringLiteral("Notes/a.txt"));
    tree.write(QStringLiteral("Notes/Sub/deep.txt"));
    tree.mkdir(QStringLiteral("Empty"));
    tree.write(QStringLiteral("node_modules/x.js"));
    tree.write(QStringLiteral("tools/venv/pyvenv.cfg"));
    const DiskPlan::Listing listing =
        DiskPlan::list({u"Notes"_qs, u"Empty"_qs, QString(), u"missing"_qs, u"Notes/a.txt"_qs, u"node_modules"_qs,
                        u"tools/venv"_qs},
                       tree.root());
    QStringList keys = listing.keys();
    keys.sort();
    // Five of the seven requests give no key: the top folder, the missing path, the plain file and
    // the two generated folders. A walk from the top does give it a key, so the two calls differ
    // in this.
    EXPECT_EQ(keys, (QStringList{u"Empty"_qs, u"Notes"_qs}));
    // Sub appears as an entry, but deep.txt is not read and Sub gets no key.
    EXPECT_EQ(pathsIn(listing.value(u"Notes"_qs)), (QStringList{u"Notes/Sub"_qs, u"Notes/a.txt"_qs}));
    EXPECT_TRUE(listing.value(u"Empty"_qs).isEmpty());
}

TEST(DiskPlanScan, EntryOfOneItem)
{
    Tree tree;
    tree.write(QStringLiteral("doc.pdf"), "12345678");
    tree.setTime(QStringLiteral("doc.pdf"), 500);
    const auto entry = DiskPlan::entry(tree.at(u"doc.pdf"_qs), u"stored/doc.pdf"_qs);
    ASSERT_TRUE(entry);
    // The entry carries the path given as the second argument, while inode, size and time come
    // from the file at the first.
    EXPECT_EQ(*entry, (Entry{u"stored/doc.pdf"_qs, false, tree.inode(u"doc.pdf"_qs), 8, Date{500}, false}));
    tree.write(QStringLiteral("x.tmp"));
    // The file exists but has a junk name, so a single lookup follows the same rule as a walk.
    EXPECT_FALSE(DiskPlan::entry(tree.at(u"x.tmp"_qs), u"x.tmp"_qs));
    EXPECT_FALSE(DiskPlan::entry(tree.at(u"gone.txt"_qs), u"gone.txt"_qs));
}

TEST(DiskPlanScan, PipesSocketsDevicesAndLinksToThemAreNoItems)
{
    // Each would block or never end every reader of the library's files.
    Tree tree;
    tree.write(QStringLiteral("kept.txt"));
    // Opening a pipe for reading waits until someone writes to it, and the name ending in .pdf
    // would make it look like a document.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.at(u"pipe.pdf"_qs)).constData(), 0600), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tree.at(u"pipe.pdf"_qs)).constData(),
                        QFile::encodeName(tree.at(u"to-pipe.docx"_qs)).constData()),
              0);
    // This device yields bytes without end, so reading the link as a text file would not finish.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(tree.at(u"zeros.txt"_qs)).constData()), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The zeroed structure also supplies the null byte that closes the path, since memcpy below
    // copies only the characters.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(tree.at(u"socket.mp4"_qs));
    // The comparison is strict so that one byte is left for the closing null. The field is short,
    // 108 bytes on Linux, and a long temporary path would not fit.
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket file. It remains on disk after the descriptor is closed
    // and goes with the temporary folder.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Links to plain files and folders, and dangling ones, stay as before.
    ASSERT_EQ(::symlink("kept.txt", QFile::encodeName(tree.at(u"to-file.txt"_qs)).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(tree.at(u"dangling.txt"_qs)).constData()), 0);

    const DiskPlan::Listing listing = DiskPlan::walk({QString()}, tree.root());
    // What a link leads to decides: those to the pipe and the device are gone, while the one to a
    // file and the dangling one remain.
    EXPECT_EQ(pathsIn(listing.value(QString())), (QStringList{u"dangling.txt"_qs, u"kept.txt"_qs, u"to-file.txt"_qs}));
    for (const QString& name : {u"pipe.pdf"_qs, u"to-pipe.docx"_qs, u"zeros.txt"_qs, u"socket.mp4"_qs}) {
        SCOPED_TRACE(name.toStdString());
        // The single lookup has to refuse the same items, or they could come in by that way
        // although a walk leaves them out.
        EXPECT_FALSE(DiskPlan::entry(tree.at(name), name));
    }
    EXPECT_TRUE(DiskPlan::entry(tree.at(u"to-file.txt"_qs), u"to-file.txt"_qs));
    ::close(listener);
}

TEST(DiskPlanScan, IdentitySurvivesRenamesButNotReuse)
{
    Tree tree;
    tree.write(QStringLiteral("a.txt"));
    const quint64 before = tree.inode(u"a.txt"_qs);
    const auto raw = FileIdentity::of(tree.at(u"a.txt"_qs));
    tree.rename(u"a.txt"_qs, u"b.txt"_qs);
    EXPECT_EQ(tree.inode(u"b.txt"_qs), before);
    // Linux hands the freed inode number to the next new file; where the
    // volume keeps birth times that file still has an identity of its own.
    ASSERT_EQ(::unlink(QFile::encodeName(tree.at(u"b.txt"_qs)).constData()), 0);
    // The new file is written after the old one is unlinked, since only then can its inode number
    // be free for reuse.
    tree.write(QStringLiteral("c.txt"));
    const auto reused = FileIdentity::of(tree.at(u"c.txt"_qs));
    ASSERT_TRUE(raw && reused);
    // Without a birth time a reused inode number cannot be told from the old file, so there is
    // nothing left to test.
    if (reused->birth == 0) {
        GTEST_SKIP() << "this volume keeps no birth times";
    }
    EXPECT_NE(reused->fileIdentifier(), before);
    // Tree::inode() gives 0 when there is no identity, so a real one must differ from it.
    EXPECT_NE(reused->fileIdentifier(), 0u);
}

TEST(DiskPlanScan, TheTemporaryFolderComparesNamesExactly)
{
    Tree tree;
    EXPECT_FALSE(Volume::ignoresCase(tree.root()));
    // Finding out the case rule must leave no file behind, as it would turn up as a new item.
    // Hidden is included so that a leftover whose name begins with a dot is seen too.
    EXPECT_TRUE(QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// --- The plan's worked cases

TEST(DiskPlanPlan, ARenameWithTheSameIdentityIsOneMove)
{
    // Only Notes was read, so the missing entry for Notes itself in the top folder does not count
    // as a removal.
    const DiskPlan::Listing listing{{u"Notes"_qs, {file(u"Notes/b.txt"_qs, 7)}}};
    const QList<Known> known{knownFolder(u"n"_qs, u"Notes"_qs, 3), knownFile(u"a"_qs, u"Notes/a.txt"_qs, 7)};
    const auto result = finalPlan(listing, known);
    // The missing a.txt and the new b.txt share inode 7, so they become one move that keeps the
    // id, and no removal and addition.
    EXPECT_EQ(result.actions, QList<Action>{Action::moved(u"a"_qs, file(u"Notes/b.txt"_qs, 7))});
    EXPECT_TRUE(result.recheck.isEmpty());

    // The same input in a pass that is not final gives no action. A file seen halfway through a
    // rename could look gone, so Notes is named for another look.
    const auto early = DiskPlan::plan(listing, known, {}, {QString(), u"Notes"_qs}, false);
    EXPECT_TRUE(early.actions.isEmpty());
    EXPECT_EQ(early.recheck, QSet<QString>{u"Notes"_qs});
}

TEST(DiskPlanPlan, AMoveIsOnlySeenWhenBothFoldersWereRead)
{
    const QList<Known> known{knownFolder(u"A"_qs, u"A"_qs, 1), knownFolder(u"B"_qs, u"B"_qs, 2),
                             knownFile(u"x"_qs, u"A/x.pdf"_qs, 9)};
    // A has a key with an empty list, which shows that x.pdf is really gone from there and frees
    // its identity for a move.
    const DiskPlan::Listing both{{u"A"_qs, {}}, {u"B"_qs, {file(u"B/x.pdf"_qs, 9)}}};
    EXPECT_EQ(finalPlan(both, known).actions, QList<Action>{Action::moved(u"x"_qs, file(u"B/x.pdf"_qs, 9))});
    const DiskPlan::Listing onlyB{{u"B"_qs, {file(u"B/x.pdf"_qs, 9)}}};
    // A was not read, so x.pdf may still be there and B/x.pdf counts as a new file. A caller that
    // wants the move must pass both folders in one listing.
    EXPECT_EQ(finalPlan(onlyB, known).actions, QList<Action>{Action::added(file(u"B/x.pdf"_qs, 9))});
}

TEST(DiskPlanPlan, ContentChangesAndIdentityRefreshes)
{
    // A replaced file: new identity, new size.
    EXPECT_EQ(finalPlan({{QString(), {file(u"r.txt"_qs, 6, 120)}}}, {knownFile(u"r"_qs, u"r.txt"_qs, 5, 100)}).actions,
              QList<Action>{Action::changed(u"r"_qs, file(u"r.txt"_qs, 6, 120))});
    // Same size and time, other identity.
    EXPECT_EQ(finalPlan({{QString(), {file(u"r.txt"_qs, 6, 100, 1000.5)}}}, {knownFile(u"r"_qs, u"r.txt"_qs, 5, 100)})
                  .actions,
              QList<Action>{Action::identity(u"r"_qs, file(u"r.txt"_qs, 6, 100, 1000.5))});

    // The disk side is inode 4 and size 10 throughout. A differing size or a time more than one
    // second off means changed: 1001.0 against 1000 passes, 1001.001 does not. Without a stored
    // size the time decides alone, and without a stored date even 99 against 10 only refreshes the
    // identity. For folders only the identity counts.
    const struct {
        const char* what;
        Known known;
        double diskTime;
        std::optional<Action::Kind> kind;
    } cases[] = {
        {"exactly one second apart", knownFile(u"f"_qs, u"f.txt"_qs, 4, 10, Date{1000}), 1001.0, std::nullopt},
        {"1.001 s apart", knownFile(u"f"_qs, u"f.txt"_qs, 4, 10, Date{1000}), 1001.001, Action::Kind::changed},
        {"a second back", knownFile(u"f"_qs, u"f.txt"_qs, 4, 10, Date{1000}), 999.0, std::nullopt},
        {"other size", knownFile(u"f"_qs, u"f.txt"_qs, 4, 11, Date{1000}), 1000, Action::Kind::changed},
        {"no stored size, close time", knownFile(u"f"_qs, u"f.txt"_qs, 4, std::nullopt, Date{1000}), 1000.9,
         std::nullopt},
        {"no stored date", knownFile(u"f"_qs, u"f.txt"_qs, 4, 99, std::nullopt), 5000, Action::Kind::identity},
        {"no stored identity", knownFile(u"f"_qs, u"f.txt"_qs, std::nullopt), 1000, Action::Kind::identity},
        {"a folder whose time changed", knownFolder(u"f"_qs, u"f.txt"_qs, 4), 9000, std::nullopt},
        {"a folder with another identity", knownFolder(u"f"_qs, u"f.txt"_qs, 8), 1000, Action::Kind::identity},
        {"a folder without identity", knownFolder(u"f"_qs, u"f.txt"_qs, std::nullopt), 1000, Action::Kind::identity},
    };
    for (const auto& c : cases) {
        const Entry disk = c.known.folder ? folder(u"f.txt"_qs, 4, c.diskTime) : file(u"f.txt"_qs, 4, 10, c.diskTime);
        const auto actions = finalPlan({{QString(), {disk}}}, {c.known}).actions;
        if (!c.kind) {
            EXPECT_TRUE(actions.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(actions.size(), 1) << c.what;
            // The action carries the entry as found on disk, so the library can store the fresh
            // size, time and inode from it.
            EXPECT_EQ(actions.first(), (Action{*c.kind, u"f"_qs, disk})) << c.what;
        }
    }
}

TEST(DiskPlanPlan, RemovedThenRestoredByIdentity)
{
    const QList<Known> known{knownFile(u"r"_qs, u"r.txt"_qs, 5)};
    // The top was read and holds nothing, so the missing file is removed. With no key for the top
    // nothing would happen.
    EXPECT_EQ(finalPlan({{QString(), {}}}, known).actions, QList<Action>{Action::removed(u"r"_qs)});
    // While in the trash the node is restorable under its identity.
    const auto back = finalPlan({{QString(), {file(u"back.txt"_qs, 5)}}}, {}, {{5, u"r"_qs}});
    // The trashed node is not among the known items. It is found only through the restorable map,
    // where its identity 5 leads to the id "r".
    EXPECT_EQ(back.actions, QList<Action>{Action::restored(u"r"_qs, file(u"back.txt"_qs, 5))});
    // A second name of the same file does not bring the node back twice.
    const auto twice = finalPlan({{QString(), {file(u"a.txt"_qs, 5), file(u"b.txt"_qs, 5)}}}, {}, {{5, u"r"_qs}});
    // The first path takes the id, and the second is then added as an item of its own. This
    // differs from a move, where a shared identity rules out both names.
    EXPECT_EQ(twice.actions, (QList<Action>{Action::restored(u"r"_qs, file(u"a.txt"_qs, 5)),
                                           Action::added(file(u"b.txt"_qs, 5))}));
}

TEST(DiskPlanPlan, LetterCaseFollowsTheVolume)
{
    // Where the volume ignores case the same key with another case is a rename.
    const DiskPlan::Listing renamed{{QString(), {file(u"report.pdf"_qs, 3)}}};
    const QList<Known> known{knownFile(u"p"_qs, u"Report.pdf"_qs, 3)};
    // Both spellings give the key "report.pdf", so the item is found in place, and the difference
    // in the exact path makes it a move to the new spelling.
    EXPECT_EQ(finalPlan(renamed, known, {}, true).actions,
              QList<Action>{Action::moved(u"p"_qs, file(u"report.pdf"_qs, 3))});
    // A change of case is held back in an early pass like any other move, and the top folder is
    // named for a recheck.
    EXPECT_EQ(DiskPlan::plan(renamed, known, {}, {QString()}, false, true).recheck, QSet<QString>{QString()});

    // On a case-sensitive volume two names that differ only in case are two items.
    const DiskPlan::Listing both{{QString(), {file(u"Report.pdf"_qs, 3), file(u"report.pdf"_qs, 4)}}};
    // Report.pdf matches the known item exactly and needs nothing, which leaves only the other
    // spelling with inode 4 as new.
    EXPECT_EQ(finalPlan(both, known).actions, QList<Action>{Action::added(file(u"report.pdf"_qs, 4))});
}

TEST(DiskPlanPlan, SharedIdentitiesAreNeverMoveTargets)
{
    const QList<Known> known{knownFile(u"k"_qs, u"k.txt"_qs, 5)};
    const auto result = finalPlan({{QString(), {file(u"a.txt"_qs, 5), file(u"b.txt"_qs, 5)}}}, known);
    // Both new names have identity 5, as two hard links would, so there is no telling which one
    // k.txt became. Neither is chosen: both are added and the old item is removed.
    EXPECT_EQ(result.actions, (QList<Action>{Action::added(file(u"a.txt"_qs, 5)), Action::added(file(u"b.txt"_qs, 5)),
                                             Action::removed(u"k"_qs)}));

    // Two missing items with one identity: the first in order moves.
    const QList<Known> twins{knownFile(u"one"_qs, u"one.txt"_qs, 5), knownFile(u"two"_qs, u"two.txt"_qs, 5)};
    // One new file can take only one id, so "two" finds no partner left and is removed.
    EXPECT_EQ(finalPlan({{QString(), {file(u"new.txt"_qs, 5)}}}, twins).actions,
              (QList<Action>{Action::moved(u"one"_qs, file(u"new.txt"_qs, 5)), Action::removed(u"two"_qs)}));
}

TEST(DiskPlanPlan, KindChangesAndFolders)
{
    // A known folder replaced by a file of the same name.
    const QList<Known> known{knownFolder(u"d"_qs, u"Thing"_qs, 1)};
    // A folder and a file are never the same item even under one name, so the old node goes and a
    // new one comes. The addition stands before the removal, as in all plans.
    EXPECT_EQ(finalPlan({{QString(), {file(u"Thing"_qs, 2)}}}, known).actions,
              (QList<Action>{Action::added(file(u"Thing"_qs, 2)), Action::removed(u"d"_qs)}));

    // A known generated folder stays known; a new one is never added.
    Entry generated = folder(u"node_modules"_qs, 7);
    generated.generated = true;
    Entry other = folder(u"app/node_modules"_qs, 8);
    other.generated = true;
    const QList<Known> withGenerated{knownFolder(u"g"_qs, u"node_modules"_qs, 7), knownFolder(u"app"_qs, u"app"_qs, 9)};
    // The known node_modules matches its entry and must not be removed for being generated. The
    // one in "app" is not known and is passed over without an action.
    EXPECT_TRUE(finalPlan({{QString(), {generated, folder(u"app"_qs, 9)}}, {u"app"_qs, {other}}}, withGenerated)
                    .actions.isEmpty());

    // A new folder is added; its contents wait until it is known.
    const auto added = finalPlan({{QString(), {folder(u"New"_qs, 4)}}, {u"New"_qs, {file(u"New/a.txt"_qs, 5)}}}, {});
    // finalPlan() gives only the top as a known folder here, so the entries under "New" are not
    // used although they were read. The file can be added once New has a node to hold it.
    EXPECT_EQ(added.actions, QList<Action>{Action::added(folder(u"New"_qs, 4))});

    // A folder gone with its contents: only the folder is removed.
    const QList<Known> gone{knownFolder(u"F"_qs, u"F"_qs, 1), knownFolder(u"G"_qs, u"F/G"_qs, 2),
                            knownFile(u"x"_qs, u"F/G/x.txt"_qs, 3), knownFile(u"y"_qs, u"F/y.txt"_qs, 4)};
    // All four items are missing from folders that were read, but removing F takes its contents
    // along, so separate removals for G, x.txt and y.txt would be superfluous.
    EXPECT_EQ(finalPlan({{QString(), {}}, {u"F"_qs, {}}, {u"F/G"_qs, {}}}, gone).actions,
              QList<Action>{Action::removed(u"F"_qs)});
}

TEST(DiskPlanPlan, UnreadFoldersAndRechecks)
{
    // Children of a folder that was not read are never removed.
    const QList<Known> known{knownFolder(u"A"_qs, u"A"_qs, 1), knownFile(u"a"_qs, u"A/a.txt"_qs, 2),
                             knownFile(u"b"_qs, u"A/b.txt"_qs, 3), knownFile(u"c"_qs, u"A/c.txt"_qs, 4)};
    // The listing shows A itself but has no key for its contents, so the three files in it are not
    // taken as missing.
    EXPECT_TRUE(finalPlan({{QString(), {folder(u"A"_qs, 1)}}}, known).actions.isEmpty());

    // A pass that is not final holds back removals and arrivals and names each folder once.
    const DiskPlan::Listing listing{{QString(), {folder(u"A"_qs, 1)}}, {u"A"_qs, {file(u"A/d.txt"_qs, 5)}}};
    const auto early = DiskPlan::plan(listing, known, {}, {QString(), u"A"_qs}, false);
    EXPECT_TRUE(early.actions.isEmpty());
    // Three missing files and one arrival all concern the same folder, and the set holds it once.
    EXPECT_EQ(early.recheck, QSet<QString>{u"A"_qs});
}

TEST(DiskPlanPlan, ActionsComeInTheirOrder)
{
    // One item for each outcome: c differs in size, m turns up under another name, r is gone, and
    // i has no stored identity. The entries below are deliberately out of order.
    const QList<Known> known{knownFile(u"c"_qs, u"c.txt"_qs, 1, 10), knownFile(u"m"_qs, u"m.txt"_qs, 2),
                             knownFile(u"r"_qs, u"r.txt"_qs, 3), knownFile(u"i"_qs, u"i.txt"_qs, std::nullopt)};
    const DiskPlan::Listing listing{{QString(),
                                     {file(u"z.txt"_qs, 10), file(u"c.txt"_qs, 1, 99), file(u"moved.txt"_qs, 2),
                                      file(u"b.txt"_qs, 11), file(u"i.txt"_qs, 4), file(u"back.txt"_qs, 12)}}};
    const auto result = finalPlan(listing, known, {{12, u"t"_qs}});
    // Updates of items still in place come first, then moves, then arrivals, then removals. Added
    // and restored items are sorted together by path, so b.txt comes before back.txt ('.' sorts
    // before 'a') and z.txt last.
    EXPECT_EQ(result.actions, (QList<Action>{
                                  Action::changed(u"c"_qs, file(u"c.txt"_qs, 1, 99)),
                                  Action::identity(u"i"_qs, file(u"i.txt"_qs, 4)),
                                  Action::moved(u"m"_qs, file(u"moved.txt"_qs, 2)),
                                  Action::added(file(u"b.txt"_qs, 11)),
                                  Action::restored(u"t"_qs, file(u"back.txt"_qs, 12)),
                                  Action::added(file(u"z.txt"_qs, 10)),
                                  Action::removed(u"r"_qs),
                              }));
}

// --- Scan and plan together, on a real folder changed by real file operations

QList<Known> knownFrom(const DiskPlan::Listing& listing, const QHash<QString, QString>& ids)
{
    // Builds the state the library would have after storing this listing. The keys are not needed,
    // because each entry holds its full path. A path that is not in ids gets an empty id.
    QList<Known> known;
    for (const QList<Entry>& entries : listing)
        for (const Entry& e : entries)
            known.append(Known{ids.value(e.path), e.path, e.folder, e.inode, e.folder ? std::nullopt : std::optional(e.size),
                               e.modified});
    return known;
}

TEST(DiskPlanOnDisk, ChangedMovedRestoredAddedAndRemoved)
{
    Tree tree;
    // A second temporary folder plays the trash outside the walked tree. Moving files in and out
    // with a plain rename needs both folders on one file system.
    QTemporaryDir trash;
    tree.write(QStringLiteral("Notes/a.txt"), "first");
    tree.write(QStringLiteral("Notes/edit.txt"), "short");
    tree.write(QStringLiteral("Notes/gone.txt"));
    tree.write(QStringLiteral("Notes/Report.pdf"));
    tree.write(QStringLiteral("Archive/old.txt"));
    tree.write(QStringLiteral("Archive/trashed.txt"));
    // The old time and the later growth from 5 to 10 bytes both mark edit.txt as changed, so the
    // result does not depend on how fast the test runs.
    tree.setTime(QStringLiteral("Notes/edit.txt"), 1000);
    const QHash<QString, QString> ids{{u"Notes"_qs, u"N"_qs},
                                      {u"Archive"_qs, u"A"_qs},
                                      {u"Notes/a.txt"_qs, u"a"_qs},
                                      {u"Notes/edit.txt"_qs, u"e"_qs},
                                      {u"Notes/gone.txt"_qs, u"g"_qs},
                                      {u"Notes/Report.pdf"_qs, u"p"_qs},
                                      {u"Archive/old.txt"_qs, u"o"_qs},
                                      {u"Archive/trashed.txt"_qs, u"t"_qs}};
    const QStringList tops{QString()};
    QList<Known> known = knownFrom(DiskPlan::walk(tops, tree.root()), ids);
    // Two folders and six files. A file the walk missed would otherwise show up later as a
    // confusing extra action.
    ASSERT_EQ(known.size(), 8);
    // Read while the file is still in the tree, since inode() takes a path inside it. The rename
    // below keeps this value.
    const quint64 trashedInode = tree.inode(u"Archive/trashed.txt"_qs);
    // The library put "trashed.txt" in its trash earlier; the file waits outside the tree.
    ASSERT_EQ(::rename(QFile::encodeName(tree.at(u"Archive/trashed.txt"_qs)).constData(),
                       QFile::encodeName(trash.path() + u"/trashed.txt"_qs).constData()),
              0);
    // A trashed node is no longer a known item. If it stayed here, back.txt would come out as a
    // move instead of a restore.
    known.removeIf([](const Known& k) { return k.id == u"t"; });

    tree.rename(u"Notes/a.txt"_qs, u"Notes/renamed.txt"_qs);
    tree.rename(u"Archive/old.txt"_qs, u"Notes/old.txt"_qs);
    tree.write(QStringLiteral("Notes/edit.txt"), "now longer");
    ASSERT_EQ(::unlink(QFile::encodeName(tree.at(u"Notes/gone.txt"_qs)).constData()), 0);
    tree.write(QStringLiteral("Notes/report.pdf"), "another file"); // beside Report.pdf
    tree.write(QStringLiteral("Archive/new.md"));
    ASSERT_EQ(::rename(QFile::encodeName(trash.path() + u"/trashed.txt"_qs).constData(),
                       QFile::encodeName(tree.at(u"Archive/back.txt"_qs)).constData()),
              0);

    const DiskPlan::Listing after = DiskPlan::walk(tops, tree.root());
    // The folder paths can be given as they are because this volume compares names exactly and
    // their keys equal the paths.
    const auto result = DiskPlan::plan(after, known, {{trashedInode, u"t"_qs}}, {QString(), u"Notes"_qs, u"Archive"_qs},
                                       true, Volume::ignoresCase(tree.root()));
    // Removals are kept apart because they are built from an id without a disk entry, so in a
    // table by path they would all fall on one key.
    QHash<QString, Action> byPath;
    QList<Action> removed;
    for (const Action& action : result.actions) {
        if (action.kind == Action::Kind::removed)
            removed.append(action);
        else
            byPath.insert(action.entry.path, action);
    }
    // Two moves, one change, two additions and one restore. The folders themselves give no action,
    // although their times changed with their contents.
    EXPECT_EQ(byPath.size(), 6);
    EXPECT_EQ(byPath.value(u"Notes/renamed.txt"_qs).kind, Action::Kind::moved);
    EXPECT_EQ(byPath.value(u"Notes/renamed.txt"_qs).id, u"a"_qs);
    EXPECT_EQ(byPath.value(u"Notes/old.txt"_qs).kind, Action::Kind::moved);
    // The move from Archive to Notes is seen as one because the walk read both folders.
    EXPECT_EQ(byPath.value(u"Notes/old.txt"_qs).id, u"o"_qs);
    EXPECT_EQ(byPath.value(u"Notes/edit.txt"_qs).kind, Action::Kind::changed);
    // The ten bytes of "now longer", so the action holds the size after the edit and not the
    // stored 5.
    EXPECT_EQ(byPath.value(u"Notes/edit.txt"_qs).entry.size, 10);
    // The name differs from the known Report.pdf only in case, yet it must come out as an addition
    // with its own identity and not as a rename.
    EXPECT_EQ(byPath.value(u"Notes/report.pdf"_qs), Action::added(*find(after.value(u"Notes"_qs), u"Notes/report.pdf"_qs)));
    EXPECT_EQ(byPath.value(u"Archive/new.md"_qs).kind, Action::Kind::added);
    EXPECT_EQ(byPath.value(u"Archive/back.txt"_qs).kind, Action::Kind::restored);
    EXPECT_EQ(byPath.value(u"Archive/back.txt"_qs).id, u"t"_qs);
    // Only gone.txt is removed. The old paths of the moved files must not appear here as well.
    EXPECT_EQ(removed, QList<Action>{Action::removed(u"g"_qs)});
    // The untouched file gives no action even with a near namesake beside it.
    EXPECT_FALSE(byPath.contains(u"Notes/Report.pdf"_qs));
}

} // namespace
} // namespace corbelia
