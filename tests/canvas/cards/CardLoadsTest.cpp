#include "canvas/cards/CardFaces.h"
#include "canvas/cards/TextHeads.h"
#include "library/CardGeometry.h"
#include "library/LibraryFixture.h"
#include "library/PageSaving.h"
#include "pages/document/PageServices.h"
#include "platform/Notifications.h"
#include "support/TestSupport.h"
#include "support/ExcerptReads.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

using test::waitUntil;

class CardLoads : public test::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        PageServices::registerWithLibrary();
        CardGeometry::setLibrary(library.get());
    }
    void TearDown() override
    {
        CardGeometry::setLibrary(nullptr);
        LibraryFixture::TearDown();
    }

    Node picture(const QString& name, const QSize& size)
    {
        const QString id = newNodeID();
        if (!size.isEmpty()) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            EXPECT_TRUE(image.save(root + QLatin1Char('/') + name));
        } else {
            test::writeFile(root + QLatin1Char('/') + name, "not a picture at all");
        }
        Node node;
        node.id = id;
        node.kind = NodeKind::file;
        node.title = name;
        node.mime = QStringLiteral("image/png");
        node.path = name;
        return node;
    }

    void addPage(const QString& id, const QString& doc, double stamp)
    {
        insertNode(id, std::nullopt, NodeKind::page, id, QStringLiteral("a"));
        library->db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
                           {id, doc, stamp});
        library->cardCaches().setStamp(id, stamp);
    }

    static QString paragraphDoc(const QString& text)
    {
        return QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]})")
            .arg(text);
    }
};

TEST_F(CardLoads, TenPicturesMeasuredInOneTurnPostOneNotification)
{
    int posts = 0;
    QObject context;
    Notifications::shared().observe(QStringLiteral("app.corbelia.card-shapes-measured"), &context,
                                    [&](const QVariant&) { ++posts; });
    QList<Node> nodes;
    for (int i = 0; i < 10; ++i) nodes.append(picture(QStringLiteral("p%1.png").arg(i), QSize(400 + i, 300)));
    // Asked many times before its measuring ends, a picture is queued once.
    for (int round = 0; round < 3; ++round)
        for (const Node& node : nodes) EXPECT_EQ(CardGeometry::size(node), QSizeF(176, 224));
    EXPECT_EQ(CardGeometry::inFlight().size(), 10);
    CardGeometry::queue().waitForDone(); // all ten recorded within the next turn
    ASSERT_TRUE(waitUntil([&] { return posts > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(CardGeometry::inFlight().isEmpty());
    EXPECT_EQ(CardGeometry::size(nodes[0]), QSizeF(229, 172));

    const Node late = picture(QStringLiteral("late.png"), QSize(300, 600));
    CardGeometry::size(late);
    ASSERT_TRUE(waitUntil([&] { return posts == 2; }));
    EXPECT_EQ(CardGeometry::size(late), CardGeometry::size(0.5));
}

TEST_F(CardLoads, UnreadablePicturesAndTheSizeTable)
{
    Node broken = picture(QStringLiteral("broken.png"), QSize());
    CardGeometry::size(broken);
    ASSERT_TRUE(waitUntil([&] { return CardGeometry::Unreadable::shared().ids().contains(broken.id); }));
    EXPECT_TRUE(CardGeometry::isUnreadablePicture(broken));
    EXPECT_EQ(CardGeometry::size(broken), QSizeF(176, 224));
    CardGeometry::remeasure(broken);
    EXPECT_FALSE(CardGeometry::Unreadable::shared().ids().contains(broken.id));
    ASSERT_TRUE(waitUntil([&] { return CardGeometry::Unreadable::shared().ids().contains(broken.id); }));

    Node empty = broken;
    empty.id = newNodeID();
    empty.byteSize = 0;
    EXPECT_TRUE(CardGeometry::isUnreadablePicture(empty));
    Node stored = empty;
    stored.width = 4000;
    stored.height = 3000;
    EXPECT_FALSE(CardGeometry::isUnreadablePicture(stored));
    EXPECT_EQ(CardGeometry::size(stored), QSizeF(229, 172));

    Node unmeasured = picture(QStringLiteral("never.png"), QSize(10, 10));
    EXPECT_EQ(CardGeometry::boundingSize(unmeasured), QSizeF(300, 300));
    EXPECT_FALSE(CardGeometry::inFlight().contains(unmeasured.id));
    Node missing = unmeasured;
    missing.id = newNodeID();
    missing.path = QStringLiteral("gone.png");
    CardGeometry::size(missing);
    ASSERT_TRUE(waitUntil([&] { return CardGeometry::measuredSizes().contains(missing.id); }));
    EXPECT_FALSE(CardGeometry::Unreadable::shared().ids().contains(missing.id)); // nothing to read

    const struct {
        NodeKind kind;
        std::optional<QString> mime;
        QSizeF size;
    } kinds[] = {{NodeKind::folder, std::nullopt, {224, 176}},
                 {NodeKind::page, std::nullopt, {176, 224}},
                 {NodeKind::link, std::nullopt, {240, 150}},
                 {NodeKind::file, QStringLiteral("application/pdf"), {176, 224}},
                 {NodeKind::file, std::nullopt, {176, 224}}};
    for (const auto& k : kinds) {
        Node node;
        node.kind = k.kind;
        node.mime = k.mime;
        EXPECT_EQ(CardGeometry::size(node), k.size);
    }
    const struct {
        double ratio;
        QSizeF size;
    } ratios[] = {{1, {199, 199}},         {1.5, {243, 162}},      {16.0 / 9, {265, 149}}, {4.0 / 3, {229, 172}},
                  {3.0 / 4, {172, 229}},   {2, {281, 140}},        {2.5, {300, 120}},      {3.125, {300, 96}},
                  {40, {300, 96}},         {0.32, {96, 300}},      {0.1, {96, 300}}};
    for (const auto& r : ratios) EXPECT_EQ(CardGeometry::size(r.ratio), r.size) << r.ratio;
}

TEST_F(CardLoads, ExcerptsAreReadInBatchesOf200)
{
    QStringList ids;
    for (int i = 0; i < 450; ++i) {
        ids.append(QStringLiteral("page-%1").arg(i));
        addPage(ids.back(), paragraphDoc(QStringLiteral("Line %1").arg(i)), 100 + i);
    }
    const int before = test::ExcerptReads::count();
    int delivered = 0;
    QHash<QString, PageCardView::Excerpt> got;
    for (const QString& id : ids)
        PageCardView::lines(*library, id, [&, id](const PageCardView::Excerpt& lines) {
            ++delivered;
            got.insert(id, lines);
        });
    // The same page twice in the turn: one placeholder, both callers answered.
    int twice = 0;
    PageCardView::lines(*library, ids[7], [&](const PageCardView::Excerpt& lines) {
        ++twice;
        EXPECT_EQ(lines, got.value(ids[7]));
    });
    ASSERT_TRUE(waitUntil([&] { return delivered == 450 && twice == 1; }));
    EXPECT_EQ(test::ExcerptReads::count() - before, 3);
    ASSERT_EQ(got.value(ids[449]).size(), 1);
    EXPECT_EQ(got.value(ids[449]).front().text, QStringLiteral("Line 449"));
    EXPECT_TRUE(PageCardView::cachedLines(*library, ids[3]));

    // Twenty pages of one turn share one statement.
    for (const QString& id : ids) library->cardCaches().forgetLines(id);
    delivered = 0;
    for (int i = 0; i < 20; ++i) PageCardView::lines(*library, ids[i], [&](const PageCardView::Excerpt&) { ++delivered; });
    const int twenty = test::ExcerptReads::count();
    ASSERT_TRUE(waitUntil([&] { return delivered == 20; }));
    EXPECT_EQ(test::ExcerptReads::count() - twenty, 1);
}

// A page stored past what the editor opens is read for neither its lines
// nor its pictures: each card would hold the whole text several times over
// while it is parsed. Its neighbours in the same batch keep theirs.
TEST_F(CardLoads, APageStoredPastWhatTheEditorOpensShowsNoLinesOrPictures)
{
    const QString picture = QStringLiteral(R"({"type":"image","attrs":{"src":"%1"}})")
                                .arg(QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFc"
                                                    "SJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    const auto withPicture = [&](const QString& text) {
        return QStringLiteral(R"({"type":"doc","content":[%1,{"type":"paragraph","content":[{"type":"text","text":"%2"}]}]})")
            .arg(picture, text);
    };
    const QString huge = withPicture(QString(PageSaving::storedLimit, u'w'));
    ASSERT_GT(huge.size(), PageSaving::storedLimit);
    addPage(QStringLiteral("huge"), huge, 5);
    addPage(QStringLiteral("sound"), withPicture(QStringLiteral("Hello")), 5);
    QHash<QString, PageCardView::Excerpt> lines;
    QHash<QString, PageCardView::Pictures> pictures;
    for (const QString& id : {QStringLiteral("huge"), QStringLiteral("sound")}) {
        PageCardView::lines(*library, id, [&, id](const PageCardView::Excerpt& got) { lines.insert(id, got); });
        PageCardView::pictures(*library, id, [&, id](const PageCardView::Pictures& got) { pictures.insert(id, got); });
    }
    ASSERT_TRUE(waitUntil([&] { return lines.size() == 2 && pictures.size() == 2; }));
    EXPECT_TRUE(lines.value(QStringLiteral("huge")).isEmpty());
    EXPECT_TRUE(pictures.value(QStringLiteral("huge")).isEmpty());
    EXPECT_TRUE(PageCardView::cachedLines(*library, QStringLiteral("huge"))) << "known, not asked again";
    ASSERT_FALSE(lines.value(QStringLiteral("sound")).isEmpty());
    EXPECT_EQ(lines.value(QStringLiteral("sound")).back().text, QStringLiteral("Hello"));
    ASSERT_EQ(pictures.value(QStringLiteral("sound")).size(), 1);
    EXPECT_TRUE(pictures.value(QStringLiteral("sound")).front());
}

TEST_F(CardLoads, ATransientFailureIsNotKeptAsAnEmptyExcerpt)
{
    addPage(QStringLiteral("p1"), paragraphDoc(QStringLiteral("Hello")), 5);
    PageCardView::Excerpt first;
    bool answered = false;
    PageCardView::waitForLoads();
    // Another connection renames the table away: the batch's statement fails.
    library->db()->exec(QStringLiteral("ALTER TABLE pages RENAME TO pages_away"));
    PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt& lines) {
        first = lines;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_FALSE(PageCardView::cachedLines(*library, QStringLiteral("p1")));
    library->db()->exec(QStringLiteral("ALTER TABLE pages_away RENAME TO pages"));
    answered = false;
    PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt& lines) {
        first = lines;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.front().text, QStringLiteral("Hello"));
    EXPECT_TRUE(PageCardView::cachedLines(*library, QStringLiteral("p1")));
    // A kept excerpt counts only for its own stamp.
    library->cardCaches().forgetLines(QStringLiteral("p1"));
    library->cardCaches().keep(QStringLiteral("p2"), 0, first);
    EXPECT_TRUE(PageCardView::cachedLines(*library, QStringLiteral("p2")));
    library->cardCaches().keep(QStringLiteral("p1"), 0, first);
    EXPECT_FALSE(PageCardView::cachedLines(*library, QStringLiteral("p1")));
}

TEST_F(CardLoads, ALibraryClosedWhileItsExcerptsAreReadIsNotCalledBack)
{
    addPage(QStringLiteral("p1"), paragraphDoc(QStringLiteral("Hello")), 5);
    CardGeometry::setLibrary(nullptr);
    // Closed before its batch is sent, and closed while its batch is read:
    // the answer arrives for a library that is gone.
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent);
        bool answered = false;
        PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt&) { answered = true; });
        if (sent) {
            QCoreApplication::processEvents(); // the batch goes to the excerpts queue
            PageCardView::waitForLoads();      // and its answer waits on the main loop
        }
        library.reset();
        QCoreApplication::processEvents();
        PageCardView::waitForLoads();
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered);

        // The same page asked of the library opened again is answered.
        library = std::make_unique<Library>(root);
        library->open();
        ASSERT_TRUE(library->db());
        PageCardView::Excerpt lines;
        PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt& got) {
            lines = got;
            answered = true;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.front().text, QStringLiteral("Hello"));
        library->cardCaches().forgetLines(QStringLiteral("p1"));
    }
}

// Page ids repeat across libraries: an import keeps them, and a library
// reopened at once is a new one asking for the same pages.
TEST_F(CardLoads, ExcerptsAnswerTheLibraryThatAskedForThem)
{
    addPage(QStringLiteral("p1"), paragraphDoc(QStringLiteral("Hello")), 5);
    {
        // Two libraries open side by side, the same page id in each.
        QTemporaryDir otherDir;
        Library other(otherDir.path());
        other.open();
        ASSERT_TRUE(other.db());
        other.db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, "
                                       "created_at, updated_at) VALUES ('p1', ?, NULL, 'page', 'p1', 'a', 1, 1)"),
                        {other.space() ? other.space()->id : QStringLiteral("s")});
        other.db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES ('p1', ?, 5)"),
                        {paragraphDoc(QStringLiteral("Elsewhere"))});
        other.cardCaches().setStamp(QStringLiteral("p1"), 5);
        QString here, there;
        PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt& l) {
            here = l.value(0).text;
        });
        PageCardView::lines(other, QStringLiteral("p1"), [&](const PageCardView::Excerpt& l) {
            there = l.value(0).text;
        });
        ASSERT_TRUE(waitUntil([&] { return !here.isEmpty() && !there.isEmpty(); }));
        EXPECT_EQ(here, QStringLiteral("Hello"));
        EXPECT_EQ(there, QStringLiteral("Elsewhere"));
        PageCardView::waitForLoads();
        QCoreApplication::processEvents();
    }
    library->cardCaches().forgetLines(QStringLiteral("p1"));

    // Closed while its batch is read and opened again before the answer
    // came: the new library's card still gets its lines.
    CardGeometry::setLibrary(nullptr);
    bool closedAnswered = false;
    PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt&) { closedAnswered = true; });
    QCoreApplication::processEvents(); // the batch goes to the excerpts queue
    library.reset();
    library = std::make_unique<Library>(root);
    library->open();
    ASSERT_TRUE(library->db());
    QString reopened;
    PageCardView::lines(*library, QStringLiteral("p1"), [&](const PageCardView::Excerpt& l) {
        reopened = l.value(0).text;
    });
    ASSERT_TRUE(waitUntil([&] { return !reopened.isEmpty(); }));
    EXPECT_EQ(reopened, QStringLiteral("Hello"));
    EXPECT_FALSE(closedAnswered);
}

QString dataAddress(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QJsonObject image(const QString& src)
{
    return QJsonObject{{"type", "image"}, {"attrs", QJsonObject{{"src", src}}}};
}

TEST(PagePictures, FirstFourImageBlocksDepthFirst)
{
    const QString big = dataAddress(QSize(800, 200));
    QString broken = dataAddress(QSize(10, 10));
    broken.insert(40, QStringLiteral("\n")); // a line break inside the Base64 still decodes
    const QJsonArray content{
        image(QStringLiteral("https://example.com/a.png")),
        QJsonObject{{"type", "bulletList"},
                    {"content", QJsonArray{QJsonObject{{"type", "listItem"}, {"content", QJsonArray{image(big)}}}}}},
        image(QStringLiteral("data:image/png;base64")), image(broken), image(big), image(big)};
    const QString doc = QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "doc"}, {"content", content}}).toJson());
    const PageCardView::Pictures pictures = PageCardView::picturesOf(doc);
    ASSERT_EQ(pictures.size(), 4);
    EXPECT_FALSE(pictures[0]);
    ASSERT_TRUE(pictures[1]);
    EXPECT_EQ(pictures[1]->size(), QSize(400, 100));
    EXPECT_FALSE(pictures[2]);
    EXPECT_TRUE(pictures[3]);
    EXPECT_TRUE(PageCardView::picturesOf(QStringLiteral("{\"type\":\"doc\"}")).isEmpty());
    EXPECT_TRUE(PageCardView::picturesOf(QStringLiteral("\"image\" not json")).isEmpty());
    EXPECT_FALSE(PageCardView::pictureFrom(QStringLiteral("data:,!!!")));
}

class TextHeadsTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        test::writeFile(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(TextHeadsTest, TrimsForACard)
{
    QByteArray thirty;
    for (int i = 0; i < 30; ++i) thirty += "line " + QByteArray::number(i) + "\n";
    const QStringList lines = TextHeads::head(write("thirty.txt", thirty), 1, false).split('\n');
    EXPECT_EQ(lines.size(), 18);
    EXPECT_EQ(lines.back(), QStringLiteral("line 17"));

    EXPECT_EQ(TextHeads::head(write("long.txt", QByteArray(300, 'x')), 1, false).size(), 120);
    EXPECT_EQ(TextHeads::head(write("tab.txt", "\tindented\n"), 1, false), QStringLiteral("  indented\n"));
    EXPECT_EQ(TextHeads::head(write("crlf.txt", "one\r\ntwo\r\n"), 1, false),
              TextHeads::head(write("lf.txt", "one\ntwo\n"), 1, false));
    EXPECT_EQ(TextHeads::head(write("empty.txt", ""), 1, false), QString());

    // A three-byte character cut by the 4096-byte limit leaves no replacement.
    QByteArray cut(4094, 'a');
    cut += "\xE2\x82\xAC tail";
    const QString head = TextHeads::head(write("cut.txt", cut), 1, false);
    EXPECT_FALSE(head.contains(QChar(0xFFFD)));
    EXPECT_TRUE(head.endsWith(QLatin1Char('a')));

    const QString binary = TextHeads::head(write("bin.dat", QByteArray("\xFF\xFE\x00\x01 ok", 7)), 1, false);
    EXPECT_TRUE(binary.contains(QChar(0xFFFD)));
    EXPECT_TRUE(binary.endsWith(QStringLiteral(" ok")));
}

TEST_F(TextHeadsTest, KeysAndUnreadableFiles)
{
    const QString path = write("notes.md", "# Notes\n");
    EXPECT_EQ(TextHeads::key(path, 12), path + QStringLiteral("|12.0"));
    EXPECT_EQ(TextHeads::head(path, 12, false), QStringLiteral("# Notes\n"));
    test::writeFile(path, "# Changed\n");
    EXPECT_EQ(TextHeads::head(path, 12, false), QStringLiteral("# Notes\n")); // same time: kept
    EXPECT_EQ(TextHeads::head(path, 0, true), QStringLiteral("# Changed\n")); // by path: its own entry

    // A file that cannot be opened: empty, and kept nowhere.
    const QString missing = dir.path() + QStringLiteral("/missing.txt");
    bool done = false;
    TextHeads::load(missing, 3, QStringLiteral("missing.txt"), QStringLiteral("text/plain"), [&](const TextHead& head) {
        EXPECT_TRUE(head.text.isEmpty());
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(TextHeads::cachedHead(missing, 3));
    test::writeFile(missing, "found\n");
    done = false;
    TextHeads::load(missing, 3, QStringLiteral("missing.txt"), QStringLiteral("text/plain"), [&](const TextHead& head) {
        EXPECT_EQ(head.text, QStringLiteral("found\n"));
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(TextHeads::cachedHead(missing, 3));
}

} // namespace
} // namespace corbelia
