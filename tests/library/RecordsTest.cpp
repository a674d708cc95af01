#include "library/Node.h"
#include "library/SafeFileName.h"
#include "library/Space.h"

#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace corbelia;

namespace {
const QString lrm = QStringLiteral("\u200E");
const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");
const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD"); // shalom
const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627");
} // namespace

TEST(RecordsTest, DisplayTitleIsolatesRightToLeftNames)
{
    struct Case {
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("A plain phrase"), QStringLiteral("A plain phrase")},
        {hebrew + QStringLiteral(".pdf"), lrm + fsi + hebrew + pdi + QStringLiteral(".pdf")},
        {QStringLiteral("Notes ") + arabic + QStringLiteral(".txt"), QStringLiteral("Notes ") + arabic + QStringLiteral(".txt")},
        {QStringLiteral("2024 ") + hebrew, lrm + fsi + QStringLiteral("2024 ") + hebrew + pdi},
        {QStringLiteral(".") + hebrew, lrm + fsi + QStringLiteral(".") + hebrew + pdi},
        {hebrew + QStringLiteral("."), lrm + fsi + hebrew + QStringLiteral(".") + pdi},
        {hebrew + QStringLiteral(". x"), lrm + fsi + hebrew + QStringLiteral(". x") + pdi},
        {QStringLiteral("name.") + hebrew, lrm + QStringLiteral("name.") + fsi + hebrew + pdi},
    };
    for (const Case& c : cases) EXPECT_EQ(displayTitle(c.title), c.expected) << c.title.toStdString();
}

TEST(RecordsTest, NodeIDsAreRandomLowerCaseUUIDsNoTwoThreadsRepeat)
{
    // Each thread draws from a generator of its own: threads started
    // together must still never meet on an id.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    constexpr int threads = 4;
    constexpr int each = 5000;
    std::vector<QStringList> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&made, t] {
            for (int i = 0; i < each; ++i) made[t].push_back(newNodeID());
        });
    for (std::thread& worker : workers) worker.join();
    made.push_back({newNodeID()});
    QSet<QString> seen;
    for (const QStringList& ids : made)
        for (const QString& id : ids) {
            EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
            seen.insert(id);
        }
    EXPECT_EQ(seen.size(), threads * each + 1);
}

TEST(RecordsTest, KindsModesAndImages)
{
    EXPECT_EQ(nodeKindFromText(QStringLiteral("folder")), NodeKind::folder);
    EXPECT_FALSE(nodeKindFromText(QStringLiteral("Folder")));
    EXPECT_FALSE(nodeKindFromText(QString()));
    EXPECT_EQ(Space::modeFromText(QStringLiteral("shared")), Space::Mode::shared);
    EXPECT_FALSE(Space::modeFromText(QStringLiteral("Local")));

    Node n;
    n.kind = NodeKind::file;
    EXPECT_FALSE(n.isImage());
    n.mime = QStringLiteral("Image/png");
    EXPECT_FALSE(n.isImage());
    n.mime = QStringLiteral("image/png");
    EXPECT_TRUE(n.isImage());
    n.kind = NodeKind::page;
    EXPECT_FALSE(n.isImage());

    Node a, b;
    b.updatedAt = Date{1};
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    b.updatedAt = a.updatedAt;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

// The launch checks pick files by the extension of the stored path, else
// of the title, the way QFileInfo::suffix() reads a name.
TEST(RecordsTest, ExtensionsComeFromTheLastNameOfThePathOrTitle)
{
    struct Case {
        std::optional<QString> path;
        QString title;
        bool pdf;
    };
    for (const Case& c : {Case{QStringLiteral("Docs/Report.PDF"), QStringLiteral("x"), true},
                          Case{std::nullopt, QStringLiteral("scan.pdf"), true},
                          Case{QStringLiteral("Docs.pdf/Report"), QStringLiteral("a.pdf"), false},
                          Case{QStringLiteral("Docs/.pdf"), QString(), true},
                          Case{QStringLiteral("Docs/report.pdfx"), QString(), false},
                          Case{QStringLiteral("Docs/report."), QString(), false},
                          Case{QString(), QStringLiteral("b.pdf"), false}}) {
        Node n;
        n.path = c.path;
        n.title = c.title;
        EXPECT_EQ(n.hasExtension(QLatin1StringView("pdf")), c.pdf) << c.path.value_or(c.title).toStdString();
    }
}

// Other extensions read the same way: the part after the name's last dot,
// so an extension holding a dot never matches, and an empty one matches a
// name that ends in a dot.
TEST(RecordsTest, ExtensionsOfAnyLengthAndLetterCase)
{
    struct Case {
        QString title;
        const char* extension;
        bool matches;
    };
    for (const Case& c : {Case{QStringLiteral("Deck.PpTx"), "pptx", true},
                          Case{QStringLiteral("pptx"), "pptx", false},
                          Case{QStringLiteral(".docx"), "docx", true},
                          Case{QStringLiteral("a.xlsx"), "xls", false},
                          Case{QStringLiteral("a.tar.gz"), "tar.gz", false},
                          Case{QStringLiteral("a.tar.gz"), "gz", true},
                          Case{QStringLiteral("report."), "", true},
                          Case{QStringLiteral("report"), "", false}}) {
        Node n;
        n.title = c.title;
        EXPECT_EQ(n.hasExtension(QLatin1StringView(c.extension)), c.matches)
            << c.title.toStdString() << " " << c.extension;
    }
}

TEST(RecordsTest, SafeFileNames)
{
    struct Case {
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("a-b")},
        {QStringLiteral("   "), QStringLiteral("Corbelia")},
        {QStringLiteral("..."), QStringLiteral("Corbelia")},
        {QStringLiteral("..hidden"), QStringLiteral("hidden")},
        {QStringLiteral(" . x"), QStringLiteral(" x")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), QStringLiteral("nulbyte")},
        {QStringLiteral("\n report.pdf \t"), QStringLiteral("report.pdf")},
    };
    for (const Case& c : cases) EXPECT_EQ(safeFileName(c.title), c.expected) << c.title.toStdString();

    // Long names lose 8 characters at a time from the base and keep a short extension.
    const QString longName = QString(300, u'a') + QStringLiteral(".pdf");
    const QString cut = safeFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), 240);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ((300 - (cut.size() - 4)) % 8, 0);

    // An extension longer than 32 bytes is cut with the rest.
    const QString longExt = QString(250, u'b') + u'.' + QString(40, u'e');
    const QString cut2 = safeFileName(longExt);
    EXPECT_LE(cut2.toUtf8().size(), 240);
    // The first cut leaves a short extension, which is then kept.
    EXPECT_EQ(cut2, QString(202, u'b') + u'.' + QString(32, u'e'));

    // Multi-byte characters are cut whole, never split.
    const QString emoji = QString(100, u'x').replace(u'x', QStringLiteral("é")) + QStringLiteral("😀😀😀😀😀😀😀😀😀😀") +
                          QString(60, u'\u00E9');
    const QString cut3 = safeFileName(emoji);
    EXPECT_LE(cut3.toUtf8().size(), 240);
    EXPECT_EQ(QString::fromUtf8(cut3.toUtf8()), cut3);
    EXPECT_FALSE(cut3.back().isHighSurrogate());

    // Characters are what a reader sees: an accent stays on its letter, a
    // family emoji and a flag stay whole. Each name is cut once, by 8 of them.
    struct Whole {
        QString unit; // one character
        int count;
    };
    const Whole wholes[] = {
        {QStringLiteral("e\u0301"), 84},                              // 3 bytes each
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 16}, // 18 bytes each
        {QStringLiteral("\U0001F1EB\U0001F1F7"), 31},                 // 8 bytes each
    };
    for (const Whole& w : wholes) {
        const QString name = w.unit.repeated(w.count);
        ASSERT_GT(name.toUtf8().size(), 240);
        EXPECT_EQ(safeFileName(name), w.unit.repeated(w.count - 8)) << name.toStdString();
    }

    // A title of a million characters is shortened in one reading, not one
    // per 8 characters cut (which would take minutes).
    const QString huge = QStringLiteral("e\u0301").repeated(1'000'000) + QStringLiteral(".txt");
    const QString short1 = safeFileName(huge);
    EXPECT_LE(short1.toUtf8().size(), 240);
    EXPECT_GT(short1.toUtf8().size(), 240 - 8 * 3);
    EXPECT_TRUE(short1.startsWith(QStringLiteral("e\u0301")) && short1.endsWith(QStringLiteral("e\u0301.txt")));
}
