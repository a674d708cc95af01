#include "support/TestSupport.h"
#include "updates/Feedback.h"
#include "updates/SystemFacts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

Node node(const QString& id, NodeKind kind, const QString& title, const std::optional<QString>& path = std::nullopt,
          bool trashed = false)
{
    Node n;
    n.id = id;
    n.kind = kind;
    n.title = title;
    if (path) n.path = *path;
    if (trashed) n.deletedAt = Date::now();
    return n;
}

QStringList names(const QList<Feedback::Fact>& facts)
{
    QStringList out;
    for (const Feedback::Fact& fact : facts) out << fact.first;
    return out;
}

TEST(FeedbackFacts, TheFactsComeInTheirOrderWithTheLibraryCounts)
{
    SystemFacts::Bundle bundle;
    bundle.shortVersion = QStringLiteral("1.4");
    SystemFacts::setMainBundleForTesting(bundle);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("library.sqlite"));
    ASSERT_TRUE(test::writeFile(database, QByteArray(3 << 20, '\0')));
    QHash<QString, Node> nodes;
    for (const Node& n : {node("a", NodeKind::file, "a.pdf", QStringLiteral("Work/a.pdf")),
                          node("b", NodeKind::file, "b.txt", QStringLiteral("/elsewhere/b.txt")),
                          node("c", NodeKind::page, "Notes"), node("d", NodeKind::folder, "Work", QStringLiteral("Work")),
                          node("e", NodeKind::page, "Gone", std::nullopt, true),
                          node("f", NodeKind::file, "gone.pdf", QStringLiteral("/x/gone.pdf"), true)})
        nodes.insert(n.id, n);

    Feedback::Screen screen;
    screen.hasCanvas = true;
    const QList<Feedback::Fact> facts = Feedback::feedbackFacts(QStringLiteral("none"), nodes, database, screen,
                                                                QStringLiteral("off"), false);
    const QStringList order = names(facts);
    const QStringList wanted = {"from", "v",  "b",     "os", "mac",   "chip", "ram", "items", "files", "linked",
                                "pages", "db", "ai", "smart", "view", "mem",  "up",  "lang"};
    // Facts the machine cannot give are left out; the rest keep their order.
    QStringList expected;
    for (const QString& name : wanted)
        if (order.contains(name)) expected << name;
    EXPECT_EQ(order, expected);
    for (const char* always : {"from", "v", "b", "os", "ram", "items", "files", "linked", "pages", "db", "ai", "smart",
                               "view", "lang"})
        EXPECT_TRUE(order.contains(QLatin1String(always))) << always;
    EXPECT_EQ(order.first(), QStringLiteral("from"));
    EXPECT_EQ(order.last(), QStringLiteral("lang"));

    QHash<QString, QString> value;
    for (const Feedback::Fact& fact : facts) value.insert(fact.first, fact.second);
    EXPECT_EQ(value["from"], QStringLiteral("app"));
    EXPECT_EQ(value["v"], QStringLiteral("1.4"));
    EXPECT_EQ(value["b"], QStringLiteral("?")) << "no build number";
    EXPECT_EQ(value["items"], QStringLiteral("4"));
    EXPECT_EQ(value["files"], QStringLiteral("2"));
    EXPECT_EQ(value["linked"], QStringLiteral("1"));
    EXPECT_EQ(value["pages"], QStringLiteral("1"));
    EXPECT_EQ(value["db"], QStringLiteral("3"));
    EXPECT_EQ(value["view"], QStringLiteral("canvas-top"));
    EXPECT_EQ(value["os"].count(u'.'), 2);

    // The early channel adds "ch" right after "b".
    const QStringList early = names(Feedback::feedbackFacts(QStringLiteral("key"), {}, QString(), screen,
                                                            QStringLiteral("on"), true));
    ASSERT_GE(early.size(), 4);
    EXPECT_EQ(early.mid(0, 4), (QStringList{"from", "v", "b", "ch"}));
    EXPECT_FALSE(early.contains(QStringLiteral("db"))) << "no database, no size";

    // The address: the contact page with the facts as query items, in order.
    const QUrl url = Feedback::feedbackURL(facts);
    EXPECT_TRUE(url.toString().startsWith(Feedback::contactURL().toString() + u'?'));
    EXPECT_EQ(url.path(), QStringLiteral("/contact"));
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), facts.size());
    for (qsizetype i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], facts[i]);
    SystemFacts::setMainBundleForTesting(std::nullopt);
}

TEST(FeedbackFacts, WhatIsOnScreenIsOneCoarseWord)
{
    struct Case {
        std::optional<Node> viewed;
        bool canvas, page, website, trash, folder;
        const char* fact;
    };
    const Case cases[] = {
        {node("x", NodeKind::file, "Report", QStringLiteral("Work/X.PDF")), true, true, false, false, false, "file-pdf"},
        {node("x", NodeKind::file, "Report.Docx"), false, false, false, false, false, "file-docx"},
        {node("x", NodeKind::file, "README", QStringLiteral("Work/README")), true, false, false, false, false,
         "file-other"},
        {std::nullopt, true, true, true, true, true, "page"},
        {std::nullopt, true, false, true, true, true, "website"},
        {std::nullopt, true, false, false, true, true, "trash"},
        {std::nullopt, true, false, false, false, true, "canvas-folder"},
        {std::nullopt, true, false, false, false, false, "canvas-top"},
        {std::nullopt, false, true, false, false, false, "none"},
    };
    for (const Case& c : cases) {
        Feedback::Screen screen{c.viewed, c.canvas, c.page, c.website, c.trash, c.folder};
        EXPECT_EQ(Feedback::viewFact(screen), QString::fromLatin1(c.fact));
    }
}

TEST(FeedbackFacts, ClaudeCodeCountsAsSignedInOnlyWithAnAccountObject)
{
    const QString file = QDir::homePath() + QStringLiteral("/.claude.json");
    struct Case {
        const char* json;
        bool signedIn;
    };
    for (const Case& c : {Case{R"({"oauthAccount": null})", true}, Case{R"({"oauthAccount": {"a": 1}})", true},
                          Case{R"({"other": 1})", false}, Case{R"([{"oauthAccount": 1}])", false},
                          Case{"not json", false}}) {
        ASSERT_TRUE(test::writeFile(file, c.json));
        EXPECT_EQ(Feedback::claudeCodeSignedIn(), c.signedIn) << c.json;
    }
    QFile::remove(file);
    EXPECT_FALSE(Feedback::claudeCodeSignedIn());
}

} // namespace
