// What the tool server refuses, and how it says so: writes with nothing to
// write or more than a page keeps, creates in a library no window set up,
// links that lead outside the library, sheets longer than the index keeps.
#include "ToolServerFixture.h"

#include "library/PageSaving.h"
#include "library/SQLite.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace corbelia::test {
namespace {

using PageWrites = ToolServerFixture;

// A write with no words is no write: whatever the mode, the page and the
// change log stay as they were, and the refusal names the argument.
TEST_F(PageWrites, AWriteWithNothingToWriteIsRefused)
{
    const QString page = addNode(NodeKind::page, QStringLiteral("Plan"));
    ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "replace"}, {"text", "Kept"}});
    const QString before = library->pageDoc(page).value_or(QString());
    const struct {
        const char* name;
        QJsonObject arguments;
    } cases[] = {
        {"absent", {{"id", page}}},
        {"a number", {{"id", page}, {"text", 7}}},
        {"null, at the caret", {{"id", page}, {"text", QJsonValue::Null}, {"mode", "at_caret"}}},
        {"a list, prepended", {{"id", page}, {"text", QJsonArray{"x"}}, {"mode", "prepend"}}},
        {"empty, appended", {{"id", page}, {"text", ""}, {"mode", "append"}}},
        {"blank", {{"id", page}, {"text", " \n\t "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = refused(QStringLiteral("write_page"), c.arguments);
        EXPECT_TRUE(text.contains(QStringLiteral("text"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("nothing was"))) << text.toStdString();
        EXPECT_EQ(library->pageDoc(page).value_or(QString()), before);
    }
    EXPECT_EQ(logRecords().size(), 1);
}

// Past the page store's bound the window would open the page read-only for
// good: the write is refused with how much fits, and nothing is stored,
// made or logged.
TEST_F(PageWrites, AWritePastThePageStoreIsRefusedWithWhatFits)
{
    const QString page = addNode(NodeKind::page, QStringLiteral("Notes"));
    ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "replace"}, {"text", "Kept words."}});
    const QString before = library->pageDoc(page).value_or(QString());
    const QRegularExpression fits(QStringLiteral("about (\\d+)( more)? characters of text fit"));
    // 4.5 MB of words in long paragraphs: within twice the bound, so
    // converted and measured, and past the bound once stored.
    const QString big =
        (QStringLiteral("Some words of a long report here. ").repeated(300) + QStringLiteral("\n\n")).repeated(440);
    for (const char* mode : {"append", "replace"}) {
        SCOPED_TRACE(mode);
        const QString text = refused(QStringLiteral("write_page"), {{"id", page}, {"text", big}, {"mode", mode}});
        EXPECT_TRUE(text.startsWith(QStringLiteral("That's more than “Notes” can hold: about "))) << text.left(300).toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("so nothing was written."))) << text.left(300).toStdString();
        const QRegularExpressionMatch match = fits.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.left(300).toStdString();
        // The figure is one the page can take.
        const qint64 figure = match.captured(1).toLongLong();
        EXPECT_GT(figure, 100'000);
        EXPECT_LT(figure, PageSaving::storedLimit);
        EXPECT_EQ(library->pageDoc(page).value_or(QString()), before);
        // What the sentence says fits does fit.
        if (QLatin1String(mode) == QLatin1String("replace")) {
            const QString within = big.left(figure * 9 / 10);
            EXPECT_EQ(ok(QStringLiteral("write_page"), {{"id", page}, {"text", within}, {"mode", mode}}),
                      QStringLiteral("Rewrote “Notes”."));
            EXPECT_LE(library->pageDoc(page).value_or(QString()).size(), PageSaving::storedLimit);
            ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "replace"}, {"text", "Kept words."}});
        }
    }
    // A page open on screen is written by its editor, but what it could not
    // keep is refused here all the same; a write that fits still goes there.
    qputenv("COWORKER_OPEN_PAGES", page.toUtf8());
    restartServer();
    for (const char* mode : {"append", "replace"}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(refused(QStringLiteral("write_page"), {{"id", page}, {"text", big}, {"mode", mode}})
                        .startsWith(QStringLiteral("That's more than “Notes” can hold: about ")));
    }
    EXPECT_EQ(ok(QStringLiteral("write_page"), {{"id", page}, {"text", "More."}}),
              QStringLiteral("Written into “Notes” (open on screen)."));
    EXPECT_EQ(library->pageDoc(page).value_or(QString()), before);
    qunsetenv("COWORKER_OPEN_PAGES");
    restartServer();

    // One paragraph past what a line can lay out.
    const QString line = QStringLiteral("word ").repeated(250'000);
    EXPECT_TRUE(refused(QStringLiteral("write_page"), {{"id", page}, {"text", line}, {"mode", "replace"}})
                    .contains(QStringLiteral("one paragraph keeps at most 1000000 characters")));

    // A new page that could not hold it is not made, however large.
    const qsizetype items = library->nodes().size();
    const int logged = int(logRecords().size());
    for (const QString& markdown : {big, QStringLiteral("x").repeated(20'000'000)}) {
        const QString text = refused(QStringLiteral("create_page"), {{"title", "Huge"}, {"markdown", markdown}});
        EXPECT_TRUE(text.startsWith(QStringLiteral("That's more than a page can hold: about "))) << text.left(300).toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("so nothing was created."))) << text.left(300).toStdString();
    }
    EXPECT_EQ(library->nodes().size(), items);
    EXPECT_EQ(int(logRecords().size()), logged);
    // An edit that would take a page past the bound is refused the same way.
    ok(QStringLiteral("write_page"),
       {{"id", page}, {"text", QStringLiteral("Unique start.\n\n") + big.left(600'000)}, {"mode", "replace"}});
    const QString edited = refused(QStringLiteral("edit_page"),
                                   {{"id", page}, {"edits", QJsonArray{QJsonObject{{"old", "Unique start"}, {"new", big}}}}});
    EXPECT_TRUE(edited.startsWith(QStringLiteral("That's more than “Notes” can hold: "))) << edited.left(300).toStdString();
}

using Creating = ToolServerFixture;

// A library no window has opened has no space, and the tool server makes
// none: each create says why instead of a bare "Couldn't".
TEST_F(Creating, ALibraryWithNoSpaceSaysWhyNothingIsMade)
{
    library->db()->run(QStringLiteral("DELETE FROM spaces"));
    library->refresh();
    const QString why = QStringLiteral("This library has no space yet: open it in Corbelia once, then try again.");
    EXPECT_EQ(refused(QStringLiteral("create_page"), {{"title", "Plan"}}), why);
    EXPECT_EQ(refused(QStringLiteral("create_folder"), {{"title", "Box"}}), why);
    EXPECT_EQ(refused(QStringLiteral("save_link"), {{"url", "https://example.com/"}}), why);
    EXPECT_TRUE(library->nodes().isEmpty());
}

class OutsideLinks : public ToolServerFixture {
protected:
    // A symbolic link in the library to a file outside it.
    QString addOutsideLink(const QString& title)
    {
        const QString outside = dir.path() + QStringLiteral("/elsewhere.txt");
        EXPECT_TRUE(writeFile(outside, "Private words outside the library."));
        EXPECT_TRUE(QFile::link(outside, root + QStringLiteral("/My Space/") + title));
        const QString id = addNode(NodeKind::file, title);
        library->db()->run(QStringLiteral("UPDATE nodes SET path = ?, mime = 'text/plain' WHERE id = ?"),
                           {QStringLiteral("My Space/") + title, id});
        library->refresh();
        return id;
    }
};

// A link that leads outside the library is never followed; the tools say
// that it is such a link, not that its file is gone or that a rename failed,
// and say so each time (a failure worded as the last call's is this call's too).
TEST_F(OutsideLinks, AreNamedForWhatTheyAre)
{
    const QString id = addOutsideLink(QStringLiteral("notes.txt"));
    const QString read = ok(QStringLiteral("read"), {{"ids", QJsonArray{id}}});
    EXPECT_TRUE(read.contains(QStringLiteral("(file “notes.txt” is a link that leads outside the library, so what it leads "
                                             "to isn't read here.)")))
        << read.toStdString();
    EXPECT_FALSE(read.contains(QStringLiteral("Private words")));
    EXPECT_EQ(refused(QStringLiteral("look"), {{"id", id}}),
              QStringLiteral("file “notes.txt” is a link that leads outside the library, so it isn't shown here."));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(refused(QStringLiteral("rename"), {{"id", id}, {"title", "renamed.txt"}}),
                  QStringLiteral("“notes.txt” is a link that leads outside the library, so it isn’t renamed here."));
    }
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/My Space/notes.txt")).isSymLink());
    EXPECT_EQ(library->node(id)->title, QStringLiteral("notes.txt"));
}

using ManyIds = ToolServerFixture;

// Read with more ids than the share allows for, each cut body still ends
// with an offset that goes on from what it showed.
TEST_F(ManyIds, EachCutBodyGivesAnOffsetThatContinues)
{
    QJsonArray ids;
    const QString words = QStringLiteral("Alpha beta gamma delta. ").repeated(20);
    for (int i = 0; i < 100; ++i) {
        const QString page = addNode(NodeKind::page, QStringLiteral("P") + QString::number(i), std::nullopt, 0, 300.0 * i);
        ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "replace"}, {"text", words}});
        ids.append(page);
    }
    const QString text = ok(QStringLiteral("read"), {{"ids", ids}});
    const QRegularExpression next(QStringLiteral("read again with ids \\[([0-9a-f-]+)\\] and offset (-?\\d+)\\)"));
    int seen = 0;
    for (QRegularExpressionMatchIterator it = next.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qint64 offset = match.captured(2).toLongLong();
        EXPECT_GT(offset, 0) << match.captured(0).toStdString();
        // Read again from there, the body goes on where the part stopped.
        if (seen++ == 0) {
            const QString rest = ok(QStringLiteral("read"), {{"ids", QJsonArray{match.captured(1)}}, {"offset", offset}});
            EXPECT_TRUE(rest.contains(words.mid(int(offset), 20))) << rest.toStdString();
        }
    }
    EXPECT_GE(seen, 50) << text.left(2000).toStdString();
}

class SheetReading : public ToolServerFixture {
protected:
    QString addSheet(const QString& title, const QByteArray& bytes)
    {
        EXPECT_TRUE(writeFile(root + QStringLiteral("/My Space/") + title, bytes));
        const QString id = addNode(NodeKind::file, title);
        library->db()->run(QStringLiteral("UPDATE nodes SET path = ? WHERE id = ?"), {QStringLiteral("My Space/") + title, id});
        library->refresh();
        return id;
    }
};

// The index keeps a sheet's first 400 rows; the model gets all 900, and a
// workbook that does not open says why.
TEST_F(SheetReading, ASheetIsReadWholeAndABrokenWorkbookSaysWhy)
{
    QByteArray csv = "Row,Amount\n";
    // More rows than a preview of the sheet shows, well within the read's text.
    for (int row = 1; row <= 1500; ++row) csv += "row " + QByteArray::number(row) + "," + QByteArray::number(row * 3) + "\n";
    const QString id = addSheet(QStringLiteral("ledger.csv"), csv);
    // As the index stores it: the first 400 rows.
    QStringList indexed{QStringLiteral("## Sheet: ledger"), QStringLiteral("Row,Amount")};
    for (int row = 1; row <= 400; ++row) indexed << QStringLiteral("row %1,%2").arg(row).arg(row * 3);
    library->db()->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'text', ?)"),
                       {id, indexed.join(u'\n')});
    const QString text = ok(QStringLiteral("read"), {{"ids", QJsonArray{id}}});
    EXPECT_TRUE(text.contains(QStringLiteral("\nrow 401,1203\n"))) << text.right(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nrow 1000,3000\n"))) << text.right(300).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nrow 1500,4500"))) << text.right(300).toStdString();

    const QString broken = addSheet(QStringLiteral("broken.xlsx"), "not a workbook at all");
    EXPECT_EQ(ok(QStringLiteral("read"), {{"ids", QJsonArray{broken}}}),
              QStringLiteral("# file “broken.xlsx” (id: ") + broken +
                  QStringLiteral(") · in the top level\n(It may be damaged, or saved in a way this preview can’t read. "
                                 "Open it in its app to see it.)"));
}

} // namespace
} // namespace corbelia::test
