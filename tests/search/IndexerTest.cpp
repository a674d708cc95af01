#include "ScannedPage.h"
#include "SearchLibrary.h"
#include "support/SourcePlaces.h"

#include "platform/CloudProvider.h"
#include "library/VouchedPlaces.h"
#include "search/Indexer.h"
#include "library/ReaderChildren.h"
#include "library/ReaderTrials.h"
#include "platform/MimeTypes.h"
#include "search/TextExtraction.h"
#include "search/TextRecognition.h"
#include "support/ReaderSuspects.h"
#include "support/Scoped.h"

#include <cmath>
#include <mutex>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <utime.h>

namespace corbelia::test {
namespace {

// A cloud whose placeholders land when the test says so.
class PlaceholderCloud : public CloudProvider {
public:
    void hold(const QString& path)
    {
        std::lock_guard guard(m_lock);
        m_held.insert(path);
    }
    void land(const QString& path)
    {
        std::lock_guard guard(m_lock);
        m_held.remove(path);
    }
    // The file is written to once more when the indexer next asks about it,
    // between the two looks at its modification date.
    void changeWhileRead(const QString& path)
    {
        std::lock_guard guard(m_lock);
        m_changing.insert(path);
    }
    bool isPlaceholder(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        if (m_changing.remove(path)) {
            const struct utimbuf later{1'900'000'000, 1'900'000'000};
            ::utime(QFile::encodeName(path).constData(), &later);
        }
        return m_held.contains(path);
    }

private:
    std::mutex m_lock;
    QSet<QString> m_held;
    QSet<QString> m_changing;
};

class Indexer : public SearchLibrary {
protected:
    corbelia::Indexer& indexer() { return corbelia::Indexer::of(*library); }
    struct Ended {
        int written, selected, firstScans;
    };
    // Runs passes until the indexer rests, and gives each one's counts.
    std::vector<Ended> passes()
    {
        std::vector<Ended> ended;
        QObject context;
        QObject::connect(&indexer(), &corbelia::Indexer::passEnded, &context,
                         [&](int written, int selected, int firstScans) { ended.push_back({written, selected, firstScans}); });
        indexer().schedule();
        QElapsedTimer clock;
        clock.start();
        while (indexer().running() && clock.elapsed() < 60000) QTest::qWait(5);
        EXPECT_FALSE(indexer().running());
        return ended;
    }
    std::optional<QString> source(const QString& id)
    {
        const auto row = textRow(id);
        return row ? std::optional(row->first) : std::nullopt;
    }
};

TEST_F(Indexer, ReadsAFullBatchThenTheRest)
{
    for (int i = 0; i < 250; ++i) {
        const QString name = QStringLiteral("notes-%1.txt").arg(i, 3, 10, QChar(u'0'));
        add({.id = QStringLiteral("n%1").arg(i), .title = name,
             .path = writeFile(name, QStringLiteral("word%1 in a file").arg(i).toUtf8()), .updated = double(i)});
    }
    refresh();
    const std::vector<Ended> ended = passes();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].selected, 200);
    EXPECT_EQ(ended[0].written, 200);
    EXPECT_EQ(ended[1].selected, 50);
    EXPECT_EQ(ended[1].written, 50);
    // Newest first: the oldest fifty waited for the second pass.
    EXPECT_EQ(textRow(QStringLiteral("n7"))->second, QStringLiteral("word7 in a file"));
    EXPECT_EQ(source(QStringLiteral("n249")), QStringLiteral("text"));
}

TEST_F(Indexer, MarksIgnoredMissingAndComesBackForReturnedFiles)
{
    // A folder that is never read: marked without opening the file, which
    // here cannot even be read.
    const QString vendored = writeFile(QStringLiteral("app/node_modules/pkg/index.js"), "secret");
    QFile::setPermissions(root + u'/' + vendored, QFileDevice::Permissions());
    add({.id = QStringLiteral("vendored"), .title = QStringLiteral("index.js"), .path = vendored});
    add({.id = QStringLiteral("kept"), .title = QStringLiteral("kept.js"),
         .path = writeFile(QStringLiteral("lib/node_modules/kept.js"), "x")});
    setText(QStringLiteral("kept"), QStringLiteral("page"), QStringLiteral("written elsewhere"));
    // A deferred scan whose file now lies in an ignored folder is retired.
    add({.id = QStringLiteral("scan"), .title = QStringLiteral("scan.pdf"),
         .path = writeFile(QStringLiteral(".venv/scan.pdf"), "%PDF")});
    setText(QStringLiteral("scan"), QStringLiteral("scan"), std::nullopt);
    add({.id = QStringLiteral("gone"), .title = QStringLiteral("gone.txt"), .path = QStringLiteral("gone.txt")});
    refresh();
    std::vector<Ended> ended = passes();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].written, 3);
    EXPECT_EQ(source(QStringLiteral("vendored")), QStringLiteral("none"));
    EXPECT_EQ(textRow(QStringLiteral("kept"))->second, QStringLiteral("written elsewhere"));
    EXPECT_EQ(source(QStringLiteral("scan")), QStringLiteral("none"));
    EXPECT_EQ(source(QStringLiteral("gone")), QStringLiteral("missing"));
    // Nothing is selected again until the missing file comes back; then the
    // marker goes and the file is read in that same pass.
    ended = passes();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].selected, 0);
    writeFile(QStringLiteral("gone.txt"), "back again");
    ended = passes();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].written, 1);
    EXPECT_EQ(textRow(QStringLiteral("gone"))->second, QStringLiteral("back again"));
}

TEST_F(Indexer, FollowsNoPathOutOfTheLibrary)
{
    QTemporaryDir outside;
    QFile secret(outside.path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside words");
    secret.close();
    QDir().mkpath(root + QStringLiteral("/inside"));
    ASSERT_TRUE(QFile::link(secret.fileName(), root + QStringLiteral("/inside/link.txt")));
    add({.id = QStringLiteral("link"), .title = QStringLiteral("link.txt"), .path = QStringLiteral("inside/link.txt")});
    add({.id = QStringLiteral("climb"), .title = QStringLiteral("secret.txt"),
         .path = QStringLiteral("inside/../../") + QDir(root).relativeFilePath(secret.fileName()).section(u'/', -2)});
    // A linked folder's item is read inside that folder only.
    QTemporaryDir linked;
    ASSERT_TRUE(QFile::link(secret.fileName(), linked.path() + QStringLiteral("/out.txt")));
    add({.id = QStringLiteral("linked"), .kind = NodeKind::folder, .title = QStringLiteral("Linked"), .path = linked.path()});
    add({.id = QStringLiteral("escape"), .title = QStringLiteral("out.txt"), .parent = QStringLiteral("linked"),
         .path = linked.path() + QStringLiteral("/out.txt")});
    // A linked file is its own place.
    QFile own(outside.path() + QStringLiteral("/own.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("linked words");
    own.close();
    add({.id = QStringLiteral("own"), .title = QStringLiteral("own.txt"), .path = own.fileName()});
    // Both were linked on this computer.
    VouchedPlaces::vouch({linked.path(), own.fileName()});
    // A folder that is a link out refuses every file below it, not only the
    // first one the pass asks about.
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/away")));
    QFile beside(outside.path() + QStringLiteral("/beside.txt"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.write("more outside words");
    beside.close();
    add({.id = QStringLiteral("through"),
         .title = QStringLiteral("secret.txt"),
         .path = QStringLiteral("away/secret.txt")});
    add({.id = QStringLiteral("through again"),
         .title = QStringLiteral("beside.txt"),
         .path = QStringLiteral("away/beside.txt")});
    // A link to the library folder itself is no file of it; one to a file
    // inside is read as that file.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/inside/top.txt")));
    add({.id = QStringLiteral("top"), .title = QStringLiteral("top.txt"), .path = QStringLiteral("inside/top.txt")});
    writeFile(QStringLiteral("inside/real.txt"), "inside words");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/inside/real.txt"), root + QStringLiteral("/inside/alias.txt")));
    add({.id = QStringLiteral("alias"),
         .title = QStringLiteral("alias.txt"),
         .path = QStringLiteral("inside/alias.txt")});
    refresh();
    passes();
    EXPECT_EQ(textRow(QStringLiteral("own"))->second, QStringLiteral("linked words"));
    EXPECT_EQ(textRow(QStringLiteral("alias"))->second, QStringLiteral("inside words"));
    const auto refused = [&](const char* id) {
        const auto row = textRow(QString::fromLatin1(id));
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->first, QStringLiteral("none")) << id;
        EXPECT_FALSE(row->second) << id;
    };
    for (const char* id : {"link", "climb", "escape", "through", "through again", "top"}) refused(id);
    // A folder read in one pass that becomes a link out before the next is
    // judged as it is then.
    writeFile(QStringLiteral("moved/first.txt"), "first words");
    add({.id = QStringLiteral("first"),
         .title = QStringLiteral("first.txt"),
         .path = QStringLiteral("moved/first.txt")});
    refresh();
    passes();
    EXPECT_EQ(textRow(QStringLiteral("first"))->second, QStringLiteral("first words"));
    ASSERT_TRUE(QDir(root + QStringLiteral("/moved")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/moved")));
    add({.id = QStringLiteral("later"),
         .title = QStringLiteral("secret.txt"),
         .path = QStringLiteral("moved/secret.txt")});
    refresh();
    passes();
    refused("later");
}

TEST_F(Indexer, DefersScansWaitsForCloudFilesAndCountsWhatItWrites)
{
    const QString scanned = QStringLiteral("Scanned letter.pdf");
    writeScannedPage(root + u'/' + scanned, {QStringLiteral("the quincunx orchard")});
    add({.id = QStringLiteral("scan"), .title = scanned, .path = scanned, .updated = 10});
    add({.id = QStringLiteral("empty"), .title = QStringLiteral("empty.txt"), .path = writeFile(QStringLiteral("empty.txt"), {})});
    add({.id = QStringLiteral("cloud"), .title = QStringLiteral("away.txt"),
         .path = writeFile(QStringLiteral("away.txt"), "words from the cloud")});
    add({.id = QStringLiteral("refused"), .title = QStringLiteral("refused.txt"),
         .path = writeFile(QStringLiteral("refused.txt"), "never stored")});
    // The store turns this one row away, as a full disk would.
    library->db()->run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON node_text WHEN NEW.node_id = 'refused' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    refresh();
    auto cloud = std::make_shared<PlaceholderCloud>();
    cloud->hold(root + QStringLiteral("/away.txt"));
    CloudProvider::install(cloud);
    std::vector<Ended> ended = passes();
    // The scan asks for one more pass, which recognises it and starts no third.
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].selected, 4);
    EXPECT_EQ(ended[0].written, 3);
    EXPECT_EQ(ended[0].firstScans, 1);
    // The refused file has no row, so it is tried again.
    EXPECT_EQ(ended[1].selected, 2);
    EXPECT_EQ(ended[1].written, 1);
    EXPECT_EQ(ended[1].firstScans, 0);
    const auto read = textRow(QStringLiteral("scan"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, QStringLiteral("ocr"));
    EXPECT_TRUE(read->second.value_or(QString()).contains(QStringLiteral("quincunx"))) << read->second.value_or(QString()).toStdString();
    // Nothing to read is still a row, and counted.
    EXPECT_EQ(textRow(QStringLiteral("empty")), std::make_pair(QStringLiteral("none"), std::optional<QString>()));
    EXPECT_EQ(source(QStringLiteral("cloud")), QStringLiteral("cloud"));
    EXPECT_FALSE(textRow(QStringLiteral("refused")));
    // Once the file lands, the next pass clears the marker and reads it.
    cloud->land(root + QStringLiteral("/away.txt"));
    ended = passes();
    CloudProvider::install(nullptr);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(textRow(QStringLiteral("cloud")),
              std::make_pair(QStringLiteral("text"), std::optional<QString>(QStringLiteral("words from the cloud"))));
}

// A full batch that stored nothing waits for the next request, or it would
// read the same files again and again; without a library nothing starts.
// A page of a scan crowded with small print, which takes the engine many
// times as long as a page of a few words.
QImage crowdedPage()
{
    QRandomGenerator random(95);
    const QStringList words{QStringLiteral("meadow"), QStringLiteral("river"), QStringLiteral("stone"),
                            QStringLiteral("window"), QStringLiteral("garden"), QStringLiteral("letter")};
    QStringList lines;
    for (int line = 0; line < 75; ++line) {
        QStringList text;
        for (int w = 0; w < 16; ++w) text << words[random.bounded(int(words.size()))];
        lines << text.join(u' ');
    }
    return scannedPicture(lines, 18, 21, {40, 40});
}

// A scan is recognised page by page, each page within a deadline of its
// own: read under a deadline cut down below what a crowded page takes, it
// keeps the words of the pages before that one, and the crowded page gives
// nothing rather than what the engine half made of it.
TEST_F(Indexer, AScanReadUnderACutDownDeadlineKeepsItsFirstPages)
{
    const QImage first = scannedPicture({QStringLiteral("the quincunx orchard")});
    const QImage crowded = crowdedPage();
    const QString scanned = QStringLiteral("Minutes.pdf");
    writeScannedPages(root + u'/' + scanned, {first, scannedPicture({QStringLiteral("a lantern by the gate")}), crowded});
    // The deadline lies between what each kind of page takes on this
    // machine now, well away from both; they are timed with no deadline at
    // all, since on a loaded machine the crowded page may run past the
    // standing one.
    TextRecognition::setRecognitionLimitForTesting(std::chrono::minutes(10));
    const AtExit back([] { TextRecognition::setRecognitionLimitForTesting(std::nullopt); });
    const auto took = [](const QImage& page) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(TextRecognition::recognizeText(page, false).text);
        return double(clock.elapsed());
    };
    took(first); // the engine is made for this thread first
    const auto limit = std::chrono::milliseconds(qint64(std::sqrt(took(first) * took(crowded))) + 1);
    TextRecognition::setRecognitionLimitForTesting(limit);
    add({.id = QStringLiteral("scan"), .title = scanned, .path = scanned, .updated = 10});
    refresh();
    const std::vector<Ended> ended = passes(); // the first marks it a scan, the second recognises it
    ASSERT_EQ(ended.size(), 2u);
    const auto read = textRow(QStringLiteral("scan"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, QStringLiteral("ocr"));
    const QString text = read->second.value_or(QString());
    const qsizetype second = text.indexOf(QStringLiteral("\n\n[page 2]\n"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[page 1]\n")) && second > 0 && text.indexOf(u"quincunx") < second &&
                text.indexOf(u"lantern") > second)
        << text.toStdString() << " (limit " << limit.count() << " ms)";
    EXPECT_FALSE(text.contains(QStringLiteral("[page 3]"))) << text.left(400).toStdString();
}

TEST_F(Indexer, AFullBatchThatStoresNothingWaitsForTheNextRequest)
{
    for (int i = 0; i < 210; ++i) {
        const QString name = QStringLiteral("full-%1.txt").arg(i);
        add({.id = QStringLiteral("f%1").arg(i), .title = name, .path = writeFile(name, "words")});
    }
    library->db()->run(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON node_text BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    refresh();
    const std::vector<Ended> ended = passes();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].selected, 200);
    EXPECT_EQ(ended[0].written, 0);

    Library closed(dir.filePath(QStringLiteral("never-opened")));
    corbelia::Indexer& idle = corbelia::Indexer::of(closed);
    idle.schedule();
    EXPECT_FALSE(idle.running());
}

TEST_F(Indexer, AFileChangedWhileItIsReadIsReadAgainLater)
{
    add({.id = QStringLiteral("moving"), .title = QStringLiteral("moving.txt"),
         .path = writeFile(QStringLiteral("moving.txt"), "being saved")});
    refresh();
    auto cloud = std::make_shared<PlaceholderCloud>();
    cloud->changeWhileRead(root + QStringLiteral("/moving.txt"));
    CloudProvider::install(cloud);
    std::vector<Ended> ended = passes();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].selected, 1);
    EXPECT_EQ(ended[0].written, 0);
    EXPECT_FALSE(textRow(QStringLiteral("moving")));
    ended = passes();
    CloudProvider::install(nullptr);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].written, 1);
    EXPECT_EQ(source(QStringLiteral("moving")), QStringLiteral("text"));
}

// Files of outside formats are read in a child of our program: read there
// they get the text a read in the process gives, and a reader that dies
// leaves its file as one that could not be read, a suspect, while the pass
// goes on to the rest (plain text is still read here). Files go to a child
// in batches: one that dies in the middle of its batch keeps the answers it
// gave, and the files after the one it died at are read by a later one.
TEST_F(Indexer, ReadsOutsideFormatsInAChildThatMayDieAlone)
{
    const QString docx = test::sourcePath(u"tests/search/fixtures/harvest.docx");
    const QString pdf = test::sourcePath(u"tests/search/fixtures/libreoffice-harvest.pdf");
    enum class Read { asHere, dies, byStandIn };
    struct File {
        const char* name; // a ".pdf" is a PDF, any other a Word file
        Read read;
    };
    const struct {
        const char* name;
        QString program;
        std::vector<File> files; // in the order the pass takes them
    } cases[] = {
        {"our own program", test::buildPath(u"src/app/corbelia"), {{"harvest.docx", Read::asHere}, {"harvest.pdf", Read::asHere}}},
        {"a reader that crashes", test::buildPath(u"tests/library/reader_child_helper"),
         {{"harvest.docx", Read::dies}, {"harvest.pdf", Read::dies}}},
        // The stand-in reads the files named "readable" and crashes on others.
        {"a batch whose middle file crashes its reader", test::buildPath(u"tests/library/reader_child_helper"),
         {{"first-readable.docx", Read::byStandIn},
          {"second-readable.pdf", Read::byStandIn},
          {"middle.pdf", Read::dies},
          {"fourth-readable.pdf", Read::byStandIn},
          {"last-readable.docx", Read::byStandIn}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingCache cache;
        library->db()->run(QStringLiteral("DELETE FROM node_text"));
        library->db()->run(QStringLiteral("DELETE FROM nodes WHERE kind = 'file'"));
        std::vector<std::pair<QString, QString>> added; // id and path
        double updated = 2000;
        for (const File& file : c.files) {
            const QString name = QString::fromLatin1(file.name);
            const QString path = root + u'/' + name;
            const bool isPdf = name.endsWith(QLatin1String(".pdf"));
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(isPdf ? pdf : docx, path));
            add({.id = name, .title = name, .path = name,
                 .mime = isPdf ? QStringLiteral("application/pdf") : std::optional<QString>(), .updated = updated--});
            added.emplace_back(name, path);
        }
        add({.id = QStringLiteral("plain"), .title = QStringLiteral("plain.txt"),
             .path = writeFile(QStringLiteral("plain.txt"), "words read here"), .updated = updated});
        refresh();
        ReaderChildren::setOwnProgram(c.program);
        const AtExit own([] { ReaderChildren::setOwnProgram({}); });
        const std::vector<Ended> ended = passes();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].written, int(c.files.size()) + 1);
        for (size_t i = 0; i < c.files.size(); ++i) {
            const auto& [id, path] = added[i];
            SCOPED_TRACE(id.toStdString());
            const auto row = textRow(id);
            ASSERT_TRUE(row.has_value());
            switch (c.files[i].read) {
            case Read::asHere: {
                const TextExtraction::Result here = TextExtraction::extractText({id, path, mimeType(path, std::nullopt)}, false);
                ASSERT_TRUE(here.text.has_value());
                EXPECT_EQ(row->first, here.source);
                EXPECT_EQ(row->second, here.text);
                break;
            }
            case Read::dies:
                EXPECT_EQ(row->first, QStringLiteral("none"));
                EXPECT_FALSE(row->second.has_value());
                break;
            case Read::byStandIn:
                EXPECT_EQ(*row, std::pair(QStringLiteral("text"), std::optional(QStringLiteral("read by the stand-in"))));
                break;
            }
            EXPECT_EQ(ReaderTrials::isSuspect(path), c.files[i].read == Read::dies);
        }
        EXPECT_EQ(textRow(QStringLiteral("plain")), std::pair(QStringLiteral("text"), std::optional(QStringLiteral("words read here"))));
    }
}

TEST_F(Indexer, ManyRequestsDuringAPassGiveOneMore)
{
    add({.id = QStringLiteral("a"), .title = QStringLiteral("a.txt"), .path = writeFile(QStringLiteral("a.txt"), "a")});
    refresh();
    std::vector<Ended> ended;
    QObject context;
    QObject::connect(&indexer(), &corbelia::Indexer::passEnded, &context,
                     [&](int written, int selected, int firstScans) { ended.push_back({written, selected, firstScans}); });
    for (int i = 0; i < 10; ++i) indexer().schedule();
    QElapsedTimer clock;
    clock.start();
    while ((indexer().running() || ended.size() < 2) && clock.elapsed() < 20000) QTest::qWait(5);
    QTest::qWait(100);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].written, 1);
    EXPECT_EQ(ended[1].selected, 0);
}

} // namespace
} // namespace corbelia::test
