/*
 * Checks how stored text becomes searchable: text is divided into page and sheet segments, those
 * into pieces, and the pieces are stored as chunks with a full-text row and, for prose, room for a
 * vector. The plain tests call the pure functions directly, while those on the IndexTables fixture
 * work on a real database file. There, database triggers put changed items in chunk_queue and
 * Index::drainQueue turns them into chunks a batch at a time, so a test has to drain before it
 * counts chunks. Searches move from the extracted text to the chunks once index_meta holds
 * 'chunks.ready', which the search tests insert themselves. The last tests feed hand-made scores
 * and matrices to the ranking, where the expected numbers can be worked out on paper.
 */
#include "search/Embedder.h"
#include "search/Graphemes.h"
#include "search/EmbeddingPass.h"
#include "search/HybridRanking.h"
#include "search/IndexReader.h"
#include "search/MeaningSearch.h"
#include "search/PictureLabels.h"
#include "search/VectorMatrix.h"
#include "search/WorkspaceIndex.h"

#include "IndexTables.h"

#include "library/SQLite.h"

#include <QRandomGenerator>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include <cmath>

namespace corbelia::test {
namespace {


// The same frame, a line before and a line after, goes round each candidate line, so the number of
// segments alone tells whether it was taken as a marker. A marker has to fill its line exactly: a
// trailing space, another case or a space inside the bracket leaves it as text.
TEST(WorkspaceIndexSegments, MarkersOpenPagesAndOtherLinesStayText)
{
    // An empty page means the line is no marker. The last two rows set the bound on the number's
    // length: eight digits still open a page, nine leave the line as text.
    struct Case {
        const char* line;
        std::optional<qint64> page;
    } cases[] = {
        {"[page 3]", 3},    {"[slide 3]", 3},      {"[page +3]", 3},      {"[page -2]", -2},
        {"[page 3] ", {}},  {"[page ]", {}},       {"[page x]", {}},      {"[ page 3]", {}},
        {"[Page 3]", {}},   {"[page 123456789]", {}}, {"[page 12345678]", 12345678},
    };
    for (const Case& c : cases) {
        const auto segments = Index::segments(QStringLiteral("before\n") + QString::fromUtf8(c.line) + QStringLiteral("\nbody"));
        if (c.page) {
            // The text before the marker forms a segment of its own, so a recognised marker gives
            // two. ASSERT stops here because the next line indexes the second one.
            ASSERT_EQ(segments.size(), 2u) << c.line;
            EXPECT_EQ(segments[1], (Index::Segment{c.page, QString::fromUtf8(c.line), QStringLiteral("body")})) << c.line;
        } else {
            ASSERT_EQ(segments.size(), 1u) << c.line;
            // A refused line has to stay in the body unchanged, with the line feeds around it, so
            // that nothing the user wrote drops out of the index.
            EXPECT_EQ(segments[0].body, QStringLiteral("before\n") + QString::fromUtf8(c.line) + QStringLiteral("\nbody"));
        }
    }
    // Sheets are numbered by counting their own headings. The page marker between them opens a
    // segment with its own number 9 but does not advance the count, so the last sheet is 2 and not
    // 3. "##Sheet: x" lacks the space after the hashes and stays in the first body, while a
    // heading with an empty name still opens a sheet.
    const auto sheets = Index::segments(QStringLiteral("## Sheet: One\na\n##Sheet: x\n[page 9]\nb\n## Sheet: \nc"));
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0], (Index::Segment{1, QStringLiteral("## Sheet: One"), QStringLiteral("a\n##Sheet: x")}));
    EXPECT_EQ(sheets[1].page, 9);
    EXPECT_EQ(sheets[2], (Index::Segment{2, QStringLiteral("## Sheet: "), QStringLiteral("c")}));
    // A marker with only blank lines after it makes no segment.
    EXPECT_TRUE(Index::segments(QStringLiteral("[page 1]\n  \n\n")).empty());
}

// Two limits work together here: lines are joined while their characters fit in 1200, and a single
// line is cut only when it is longer than 1800. The gap between the limits keeps a line slightly
// over 1200 from being cut into a full piece and a scrap.
TEST(WorkspaceIndexChunks, LinesJoinUpTo1200AndLongLinesSplit)
{
    const QString l500(500, u'a'), l600(600, u'b');
    // Reduces a text to the sizes of its pieces. size() counts UTF-16 units and not characters,
    // which is why the expectations for combining accents further down are multiplied by the units
    // of one character.
    auto lengths = [](const QString& text) {
        std::vector<qsizetype> out;
        for (const Index::Piece& p : Index::pieces(text)) out.push_back(p.body.size());
        return out;
    };
    // Two lines of 500 make 1001 with their line feed; a third would bring the lines to 1500, so
    // it starts a new piece.
    EXPECT_EQ(lengths(l500 + u'\n' + l500 + u'\n' + l500), (std::vector<qsizetype>{1001, 500}));
    // 600 + 600 is exactly 1200, which still fits. The line feed that joins them comes on top, so
    // a piece made of joined lines can be 1201 long.
    EXPECT_EQ(lengths(l600 + u'\n' + l600), (std::vector<qsizetype>{1201}));
    EXPECT_EQ(lengths(QString(1800, u'c')), (std::vector<qsizetype>{1800}));
    // One character past 1800 the line is cut: 1200 go to the first piece and 601 remain.
    EXPECT_EQ(lengths(QString(1801, u'c')), (std::vector<qsizetype>{1200, 601}));
    EXPECT_TRUE(Index::pieces(QStringLiteral(" \n \n")).empty());
    // Sentences break at the last ". " of each 1200-character head.
    QString sentences;
    while (sentences.size() < 5000) sentences += QStringLiteral("Short words here. ");
    // A sentence with its space takes 18 characters, so in the first head the 66th period is
    // character 1187 and the 67th would be character 1205. The cut falls after the 66th, and the
    // space behind it is dropped, which leaves the period as the last character.
    for (const Index::Piece& p : Index::pieces(sentences)) EXPECT_TRUE(p.body.endsWith(u'.')) << p.body.size();
    // A line that begins with a space and has no other in its head splits at 1200.
    EXPECT_EQ(lengths(QStringLiteral("x\n ") + QString(1900, u'x')), (std::vector<qsizetype>{1, 1199, 701}));
    // Pages stay apart and carry their numbers.
    const auto paged = Index::pieces(QStringLiteral("[page 1]\none\n[page 2]\ntwo"));
    EXPECT_EQ(paged, (std::vector<Index::Piece>{{1, QStringLiteral("one")}, {2, QStringLiteral("two")}}));
    // Carriage returns with line feeds make one line, cut only by the long-line rule.
    EXPECT_EQ(lengths(QString(700, u'd') + QStringLiteral("\r\n") + QString(700, u'd')), (std::vector<qsizetype>{1402}));
    // Lengths count characters however many units each takes: a line of
    // plain letters, of one-unit accented letters and of letters with a
    // combining accent splits at the same characters.
    for (const QString& character : {QStringLiteral("e"), QStringLiteral("\u00e9"), QStringLiteral("e\u0301")}) {
        // For "e" and the one-unit accented letter this is 1, for the letter with a combining mark
        // 2. In that last case 1200 characters are 2400 units, and a splitter that counted units
        // would cut at half the length or between a letter and its accent.
        const auto units = qsizetype(character.size());
        EXPECT_EQ(lengths(character.repeated(1801)), (std::vector<qsizetype>{1200 * units, 601 * units}));
        // 700 + 600 characters are over 1200, so the lines stay apart whichever form the letter
        // has.
        EXPECT_EQ(lengths(character.repeated(700) + u'\n' + character.repeated(600)),
                  (std::vector<qsizetype>{700 * units, 600 * units}));
        // The long line has 1901 characters with its leading space. The first 1200 hold that
        // space, which is dropped from the piece and leaves 1199; the other 701 follow.
        EXPECT_EQ(lengths(QStringLiteral("x\n ") + character.repeated(1900)),
                  (std::vector<qsizetype>{1, 1199 * units, 701 * units}));
    }
    // A piece is its lines as the text has them: blank lines inside kept,
    // blank lines and spaces at its ends dropped, and the rest of a long line
    // begins the next piece with the lines after it.
    const auto bodies = [](const QString& text) {
        QStringList out;
        for (const Index::Piece& p : Index::pieces(text)) out << p.body;
        return out;
    };
    // Only the outer blank goes: the indent before "first" and the space after "second" are at the
    // ends of the piece, while the empty line and the tab between them are inside it and stay.
    EXPECT_EQ(bodies(QStringLiteral("\n\n  first\n\n\tsecond \n\n")), QStringList{QStringLiteral("first\n\n\tsecond")});
    // The long line has 1906 characters and its ". " lies past the first 1200, so it is cut at
    // 1200 exactly. The 706 left over take in "next", but not the first line of 600, which would
    // make 1310; the two lines of 600 then form a piece together.
    EXPECT_EQ(bodies(QString(1900, u'e') + QStringLiteral(". tail\nnext\n\n") + l600 + u'\n' + l600),
              (QStringList{QString(1200, u'e'), QString(700, u'e') + QStringLiteral(". tail\nnext"), l600 + u'\n' + l600}));
}

TEST(WorkspaceIndexChunks, IgnoredFoldersAndProse)
{
    // A folder name counts only as a whole path component, at any depth and also as the last one.
    // A name that merely contains it, such as my_node_modules, is indexed.
    EXPECT_TRUE(Index::isIgnoredPath(QStringLiteral("a/b/node_modules/c/d.js")));
    EXPECT_TRUE(Index::isIgnoredPath(QStringLiteral("code/.git")));
    EXPECT_FALSE(Index::isIgnoredPath(QStringLiteral("a/my_node_modules/x")));
    // The arguments are the item's kind, its extension and the source of its text. A page is prose
    // without the other two. For a file either can decide: "txt" is enough without a source, and a
    // "pdf" source is enough for an extension that says nothing. The capitals in READ.TXT show
    // that extensionOf has to lower the case.
    EXPECT_TRUE(Index::isProse(QStringLiteral("page"), {}, std::nullopt));
    EXPECT_TRUE(Index::isProse(QStringLiteral("file"), Index::extensionOf(QStringLiteral("Notes/READ.TXT")), std::nullopt));
    EXPECT_FALSE(Index::isProse(QStringLiteral("file"), QStringLiteral("csv"), QStringLiteral("scan")));
    EXPECT_TRUE(Index::isProse(QStringLiteral("file"), QStringLiteral("bin"), QStringLiteral("pdf")));
}

// moreThan answers without counting a long text to its end, so it is compared with the full count
// from countOf. A wrong early stop would show at the bound of 40 characters, which decides whether
// a chunk gets a vector.
TEST(WorkspaceIndexChunks, AChunkIsLongEnoughToEmbedByItsCharactersNotItsUnits)
{
    // Texts whose characters and units differ just where the test stops
    // looking: a mark, a line end or an emoji right after the first plain
    // units, beside plain texts around the bound.
    const QString e = QStringLiteral("e\u0301");
    // Two regional indicators, each a surrogate pair, form one flag: four units but a single
    // character. Forty flags are therefore 160 units and still not more than 40.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    // The line end also counts as one character: 39 letters with "\r\n" are 41 units but 40
    // characters, and 20 + 1 + 20 gives 41. The last text reaches 41 as 30 letters and 11 flags in
    // 74 units.
    const QList<QString> texts = {QString(),
                                  QString(40, u'a'),
                                  QString(41, u'a'),
                                  QString(40, u'a') + QStringLiteral("\u0301"),
                                  QString(40, u'a') + QStringLiteral("\u0301\u0301b"),
                                  QString(41, u'a') + QStringLiteral("\u0301"),
                                  QString(39, u'a') + QStringLiteral("\r\n"),
                                  QString(39, u'a') + QStringLiteral("\r\nb"),
                                  QString(20, u'a') + QStringLiteral("\r\n") + QString(20, u'a'),
                                  e.repeated(40),
                                  e.repeated(41),
                                  flag.repeated(40),
                                  flag.repeated(41),
                                  QString(30, u'a') + flag.repeated(11)};
    // The bounds 39, 40 and 41 lie on both sides of the lengths above, and 0 separates the empty
    // text from the rest.
    for (const QString& text : texts)
        for (const qsizetype n : {qsizetype(0), qsizetype(39), qsizetype(40), qsizetype(41)})
            EXPECT_EQ(Graphemes::moreThan(text, n), Graphemes::countOf(text) > n) << text.toStdString() << " " << n;
}

TEST(WorkspaceIndexTerms, QueriesBecomeFullTextExpressions)
{
    // Common words, "find" among them, are left out, because a term that occurs in most texts
    // would not narrow the search.
    EXPECT_EQ(Index::queryTerms(QStringLiteral("What is the best way to find invoices?")),
              (QStringList{QStringLiteral("best"), QStringLiteral("way"), QStringLiteral("invoices")}));
    // When leaving out the common words would leave nothing, they are kept, so that such a query
    // still searches for something.
    EXPECT_EQ(Index::queryTerms(QStringLiteral("what is this")),
              (QStringList{QStringLiteral("what"), QStringLiteral("is"), QStringLiteral("this")}));
    // Repeats are found after lowering the case, so three spellings give one term.
    EXPECT_EQ(Index::queryTerms(QStringLiteral("Report report REPORT")), QStringList{QStringLiteral("report")});
    // Thirteen different words go in and twelve come out: the number of terms has a ceiling, which
    // bounds the size of the full-text expression.
    EXPECT_EQ(Index::queryTerms(QStringLiteral("a1 b2 c3 d4 e5 f6 g7 h8 i9 j10 k11 l12 m13")).size(), 12);
    EXPECT_TRUE(Index::queryTerms(QStringLiteral("?! ...")).isEmpty());
    // words splits at the hyphen and the underscore alike and, unlike queryTerms, keeps the case
    // and single letters.
    EXPECT_EQ(Index::words(QStringLiteral("Q3-2024 plan_b")),
              (QStringList{QStringLiteral("Q3"), QStringLiteral("2024"), QStringLiteral("plan"), QStringLiteral("b")}));
    // A quoted string is a literal phrase to FTS5, and a star behind it makes it a prefix.
    // "invoices" becomes "invoic"*, which also finds invoice and invoicing. "seeing" keeps its
    // ending, since cutting it would leave just "see". Digits with one letter behind them are also
    // looked up as two words, for texts that write "12 b"; with two letters, as in "12pm", they
    // are not.
    struct Case {
        const char* term;
        const char* expression;
    } cases[] = {
        {"12b", "(\"12b\" OR \"12 b\")"}, {"cat", "\"cat\""},          {"report", "\"report\"*"},
        {"invoices", "\"invoic\"*"},      {"nations", "\"nation\"*"},   {"cities", "\"citi\"*"},
        {"seeing", "\"seeing\"*"},        {"quickly", "\"quick\"*"},    {"things", "\"thing\"*"},
        {"thing", "\"thing\""},           {"2024a", "(\"2024a\" OR \"2024 a\")"}, {"12pm", "\"12pm\""},
        {"covid19", "\"covid19\""},       {"café", "\"café\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Index::ftsTerm(QString::fromUtf8(c.term)), QString::fromUtf8(c.expression)) << c.term;
    // The last word may still be unfinished while the user types, so it matches as a prefix. A
    // space after it shows that it is finished. A single letter gets no star either, because as a
    // prefix it would match a large part of the index.
    EXPECT_EQ(Index::literalMatch(Index::literalPhrases(QStringLiteral("annual rep"))), QStringLiteral("body : (\"annual\" AND \"rep\"*)"));
    EXPECT_EQ(Index::literalMatch(Index::literalPhrases(QStringLiteral("annual rep "))), QStringLiteral("body : (\"annual\" AND \"rep\")"));
    EXPECT_EQ(Index::literalMatch(Index::literalPhrases(QStringLiteral("q"))), QStringLiteral("body : (\"q\")"));
    // The percent sign and the underscore are wildcards in LIKE, so those the user typed are
    // escaped. SQLite has no escape character of its own: a statement using this pattern needs
    // ESCAPE '\'.
    EXPECT_EQ(Index::likePattern(QStringLiteral("50%_off")), QStringLiteral("%50\\%\\_off%"));
    EXPECT_FALSE(Index::hasNonASCII(QStringLiteral("plain text")));
    EXPECT_TRUE(Index::hasNonASCII(QStringLiteral("naïve")));
    // Chinese characters and Thai are written without spaces between words, so splitting at spaces
    // finds no words in them. Korean separates its words and does not count, although it is not a
    // Latin script.
    EXPECT_TRUE(Index::hasUnspacedScript(QStringLiteral("trip 東京")));
    EXPECT_TRUE(Index::hasUnspacedScript(QStringLiteral("ภาษา")));
    EXPECT_FALSE(Index::hasUnspacedScript(QStringLiteral("서울")));
}

// The limit is given in characters, and an ellipsis marks an end only where text was cut off. A
// text shorter than the limit comes back whole, even when it holds none of the terms.
TEST(WorkspaceIndexSnippets, CutAroundTheFirstTerm)
{
    const QString plain = QString(120, u'x');
    EXPECT_EQ(Index::snippet(plain, {QStringLiteral("tax")}, 300), plain);
    QString text;
    for (int i = 0; i < 100; ++i) text += QStringLiteral("word ");
    // Sixty characters are twelve times "word ", so the match begins near the start and the
    // snippet can begin at the text's first character. The second term, "invoices", has to find
    // "invoice", just as the full-text expression does.
    const QString atSixty = text.left(60) + QStringLiteral("invoice ") + text;
    const QString early = Index::snippet(atSixty, {QStringLiteral("tax"), QStringLiteral("invoices")}, 300);
    EXPECT_FALSE(early.startsWith(u'…'));
    EXPECT_TRUE(early.endsWith(u'…'));
    // The term now ends the text, after 500 characters of filler: the snippet is cut in front and
    // runs to the very end.
    const QString late = text + QStringLiteral("invoice");
    const QString tail = Index::snippet(late, {QStringLiteral("invoice")}, 300);
    EXPECT_TRUE(tail.startsWith(u'…'));
    EXPECT_FALSE(tail.endsWith(u'…'));
    EXPECT_TRUE(tail.endsWith(QStringLiteral("invoice")));
    // The term "3b" also stands for "3" and "b" as separate words, so the first hit is "3 (b)" and
    // not the "3b" at the end. If the snippet looked only for the typed form, it would miss the
    // place the full-text index had matched.
    EXPECT_TRUE(Index::snippet(QStringLiteral("see figure 3 (b) and table 3b"), {QStringLiteral("3b")}, 10)
                    .startsWith(QStringLiteral("…3 (b)")));
    // A word of 200 letters leaves no early space to start from, and the snippet still has to
    // include the term behind it.
    EXPECT_TRUE(Index::snippet(QString(200, u'w') + QStringLiteral(" table 3b"), {QStringLiteral("3b")}, 30)
                    .contains(QStringLiteral("3b")));
    // Rows of dots from a table of contents shrink to one ellipsis, and tabs and line feeds become
    // spaces, so the snippet fits on one line. Three dots are ordinary punctuation and stay, as
    // the next check shows.
    EXPECT_EQ(Index::snippet(QStringLiteral("Introduction ........ 4\tand\nmore"), {}, 300),
              QStringLiteral("Introduction … 4 and more"));
    EXPECT_EQ(Index::snippet(QStringLiteral("Wait... there"), {}, 300), QStringLiteral("Wait... there"));
    // The match ignores accents, as the search does. Without that, the snippet would show the
    // start of the text, here 400 letters that say nothing about the hit.
    const QString cafe = QString(400, u'y') + QStringLiteral(" Café au lait");
    EXPECT_TRUE(Index::snippet(cafe, {QStringLiteral("cafe")}, 300).contains(QStringLiteral("Café")));
}

TEST_F(IndexTables, TriggersQueueWhatChangesTheChunks)
{
    // Opening the database has already created the tables and left these two keys; the rest of the
    // test relies on the triggers being in place.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM index_meta WHERE key IN ('chunks.queue.v2', 'chunks.v1')")), 2);
    // Other writers of the file go through the same triggers.
    shell(QStringLiteral("INSERT INTO nodes (id, kind, title) VALUES ('folder', 'folder', 'Plans');"
                         "INSERT INTO nodes (id, parent_id, kind, title) VALUES ('a', 'folder', 'file', 'A');"
                         "INSERT INTO nodes (id, parent_id, kind, title) VALUES ('b', 'folder', 'page', 'B');"
                         "DELETE FROM chunk_queue;"));
    // Each statement is paired with the ids it has to queue, in queue order. A folder's new title
    // also queues the items in it, because their chunk titles carry it. A move or a new title
    // queues the item itself, and a new position nothing, as no chunk depends on it. A deleted
    // item is queued too: its chunks still have to be taken out.
    struct Case {
        const char* sql;
        QStringList queued;
    } cases[] = {
        {"UPDATE nodes SET title = 'Ideas' WHERE id = 'folder'", {"folder", "a", "b"}},
        {"UPDATE nodes SET parent_id = NULL WHERE id = 'a'", {"a"}},
        {"UPDATE nodes SET title = 'A2' WHERE id = 'a'", {"a"}},
        {"UPDATE nodes SET position = 'z' WHERE id = 'a'", {}},
        {"UPDATE nodes SET deleted_at = 5 WHERE id = 'b'", {"b"}},
        {"INSERT INTO node_text (node_id, source, text) VALUES ('a', 'pdf', 'x')", {"a"}},
        {"DELETE FROM nodes WHERE id = 'b'", {"b"}},
    };
    for (const Case& c : cases) {
        shell(QString::fromUtf8(c.sql));
        EXPECT_EQ(queued(), c.queued) << c.sql;
        // The queue is emptied after every row, so that the next one shows only what its own
        // statement added.
        db->run(QStringLiteral("DELETE FROM chunk_queue"));
    }
    // A row changed twice moves behind what was queued in between.
    shell(QStringLiteral("UPDATE node_text SET text = 'y' WHERE node_id = 'a'; UPDATE nodes SET title = 'F' WHERE id = "
                         "'folder'; UPDATE node_text SET text = 'z' WHERE node_id = 'a';"));
    // The folder's new title queues both the folder and "a"; the last change moves "a" to the end
    // once more. "b" was deleted by the table above and does not return.
    EXPECT_EQ(queued(), (QStringList{QStringLiteral("folder"), QStringLiteral("a")}));
    // Opening again creates and queues nothing twice.
    db->run(QStringLiteral("DELETE FROM chunk_queue"));
    Index::createIndexSchema(*db);
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(IndexTables, BatchesStoreChunksAndKeepVectorsOfUnchangedText)
{
    for (int i = 0; i < 200; ++i)
        add(QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("Note %1").arg(i), QStringLiteral("page"),
            std::nullopt, QStringLiteral("A paragraph about the garden number %1 that is long enough to embed.").arg(i));
    // drainQueue returns the number of items it handled and 0 when nothing was left, which ends
    // the loop. The 200 items go in batches of 64, with 8 in the last.
    std::vector<int> batches;
    while (int n = Index::drainQueue(*db)) batches.push_back(n);
    EXPECT_EQ(batches, (std::vector<int>{64, 64, 64, 8}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_state")), 200);
    // A prose chunk without a vector is one the embedding pass still has to fill.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE prose = 1 AND vec IS NULL")), 200);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts WHERE chunk_fts MATCH 'garden'")), 200);
    // A vector survives a re-chunk of unchanged text; a changed line loses it.
    db->run(QStringLiteral("UPDATE chunks SET vec = x'00000000' WHERE node_id IN ('n000', 'n001')"));
    // This queues the item without touching its text. The chunks are made anew, and the vector has
    // to be carried over, since computing it again is the costly part.
    db->run(QStringLiteral("UPDATE node_text SET source = 'page' WHERE node_id = 'n000'"));
    db->run(QStringLiteral("UPDATE node_text SET text = 'Another paragraph, this one about the orchard and its trees.' "
                           "WHERE node_id = 'n001'"));
    // Both changed items pass through the same batch; only their text decides which vector stays.
    EXPECT_EQ(Index::drainQueue(*db), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id = 'n000' AND vec IS NOT NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id = 'n001' AND vec IS NULL")), 1);
    // Trashed and deleted items leave the index whole.
    db->run(QStringLiteral("UPDATE nodes SET deleted_at = 9 WHERE id = 'n002'"));
    db->run(QStringLiteral("DELETE FROM nodes WHERE id = 'n003'"));
    EXPECT_EQ(Index::drainQueue(*db), 2);
    // Both tables have to be cleared, or the item would still count as indexed with no chunks to
    // find.
    for (const char* table : {"chunks", "chunk_state"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1 WHERE node_id IN ('n002', 'n003')").arg(QLatin1String(table))), 0);
    // Of the 200, n001 now speaks of an orchard, n002 is in the trash and n003 is deleted, which
    // leaves 197.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts WHERE chunk_fts MATCH 'garden'")), 197);
    // A 40-character body is not embedded, 41 is.
    add(QStringLiteral("short"), QStringLiteral("S"), QStringLiteral("page"), std::nullopt, QString(40, u's'));
    add(QStringLiteral("long"), QStringLiteral("L"), QStringLiteral("page"), std::nullopt, QString(41, u'l'));
    // Both lengths go through the same batch, so the difference in the prose column comes from the
    // one character alone.
    Index::drainQueue(*db);
    EXPECT_EQ(count(QStringLiteral("SELECT prose FROM chunks WHERE node_id = 'short'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT prose FROM chunks WHERE node_id = 'long'")), 1);
    // After inserts, replacements and removals the full-text index still
    // holds exactly the chunks' words under their ids.
    EXPECT_NO_THROW(db->run(QStringLiteral("INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('integrity-check', 1)")));
}

TEST_F(IndexTables, ManyBatchesLeaveFewSegmentsOnceTheQueueIsEmpty)
{
    // chunk_fts_config is the table in which FTS5 keeps the settings of chunk_fts, so this reads
    // what the index will really use, including after a reopen.
    const auto setting = [this](const char* key) {
        return count(QStringLiteral("SELECT v FROM chunk_fts_config WHERE k = '%1'").arg(QLatin1String(key)));
    };
    // FTS5 merges segments while rows are written, by default from 4 of a level on and at once at
    // 16. The higher values put that work off while a long queue is being stored.
    EXPECT_EQ(setting("automerge"), 16);
    EXPECT_EQ(setting("crisismerge"), 64);
    // An index made before these settings gets them at the next open.
    db->run(QStringLiteral("INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('automerge', 4)"));
    // The key records that the settings were made. With it gone and the old value back, the index
    // looks like one from before them.
    db->run(QStringLiteral("DELETE FROM index_meta WHERE key = 'chunks.merge.v1'"));
    Index::createIndexSchema(*db);
    EXPECT_EQ(setting("automerge"), 16);
    // Thirty batches, each its own segment, are too many for a query to
    // look its terms up in: they are merged once the queue is empty. Every
    // item is found by its own word and the index holds exactly the chunks'
    // words.
    const int items = 30 * 64;
    addNotes(items);
    // Every call has to take a full batch of 64, or the count of 30 segments below would rest on a
    // different number of writes.
    for (int batch = 0; batch < 30; ++batch) ASSERT_EQ(Index::drainQueue(*db), 64) << batch;
    EXPECT_EQ(segmentCount(), 30);
    // The call that finds the queue empty returns 0 but still does the merging. A caller that
    // stops at a short batch, without this last call, would leave the segments as they are.
    EXPECT_EQ(Index::drainQueue(*db), 0);
    EXPECT_LE(segmentCount(), 16);
    // With nothing stored since, an empty queue writes nothing.
    const qint64 changes = sqlite3_total_changes64(db->handle());
    // total_changes counts the rows this connection has inserted, updated or deleted since it was
    // opened, so an equal number shows that no merge was started again.
    EXPECT_EQ(Index::drainQueue(*db), 0);
    EXPECT_EQ(sqlite3_total_changes64(db->handle()), changes);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts WHERE chunk_fts MATCH 'garden'")), items);
    // These are the first item, the two on either side of the first batch's end, one in the middle
    // and the last. Each has a word of its own, and the join on the rowid shows that the word
    // still leads to the right chunk after the merge.
    for (const int i : {0, 63, 64, 1000, items - 1})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts f JOIN chunks c ON c.id = f.rowid WHERE "
                                       "chunk_fts MATCH 'own%1' AND c.node_id = 'n%1'")
                            .arg(i)),
                  1)
            << i;
    // The statement fails if the index does not agree with itself. The rank of 1 asks FTS5 to
    // compare it with an external content table as well.
    EXPECT_NO_THROW(db->run(QStringLiteral("INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('integrity-check', 1)")));
}

TEST_F(IndexTables, AFewBatchesKeepTheirSegmentsOnceTheQueueIsEmpty)
{
    // Ten batches leave ten segments, few enough for a query to look each
    // of its terms up in all of them: the index is not rewritten to merge them.
    const int items = 10 * 64;
    addNotes(items);
    // The loop ends with a call on an empty queue, which is the one that could merge. The count
    // below therefore shows that ten segments did not trigger it.
    while (Index::drainQueue(*db) > 0) {
    }
    EXPECT_EQ(segmentCount(), 10);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts WHERE chunk_fts MATCH 'garden'")), items);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts f JOIN chunks c ON c.id = f.rowid WHERE "
                                   "chunk_fts MATCH 'own%1' AND c.node_id = 'n%1'")
                        .arg(items - 1)),
              1);
    EXPECT_NO_THROW(db->run(QStringLiteral("INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('integrity-check', 1)")));
}

TEST_F(IndexTables, ABatchCutSideBySideStoresEachItemAsCutAloneInQueueOrder)
{
    // Items of very different lengths, so that those cut beside one another
    // finish out of order: long lines, pages, no text, words only in the
    // title, a trashed item, one under an ignored folder, one under a parent.
    add(QStringLiteral("parent"), QStringLiteral("Garden folder"), QStringLiteral("folder"));
    // Keeps what was stored for one item, so that its chunks can be worked out again without the
    // database.
    struct Item {
        QString id;
        QString title;
        std::optional<QString> parentTitle;
        std::optional<QString> text;
        bool leaves = false; // trashed or ignored: no chunks at all
    };
    std::vector<Item> items;
    const QString sentence = QStringLiteral("The orchard keeps its ledger. ");
    // The inserts run in one transaction and in the order of i, which is also the order of the
    // queue. The two updates below come right after their own item was added, while it is still
    // the last in the queue, so moving it to the end changes nothing.
    db->transaction([&] {
        for (int i = 0; i < 63; ++i) {
            Item item;
            item.id = QStringLiteral("n%1").arg(i, 2, 10, QChar(u'0'));
            item.title = QStringLiteral("Note %1").arg(i);
            // Seven of the 63 items get no text. They have to give one chunk that holds only the
            // title.
            if (i % 9 != 4) {
                QString text;
                // The sentence has 30 characters and is repeated up to 70 times, so lines run from
                // a few words to over 2,100 characters, past the length at which a line is cut.
                // The number of lines goes from 1 to 23, which gives the items very different
                // amounts of work.
                for (int line = 0; line < 1 + (i * 7) % 23; ++line)
                    text += sentence.repeated(1 + (i + line) % 70) + QStringLiteral("own%1\n").arg(i);
                if (i % 5 == 0) text = QStringLiteral("[page 1]\n") + text + QStringLiteral("[page 2]\nLast page.");
                item.text = text;
            }
            if (i % 13 == 6) item.parentTitle = QStringLiteral("Garden folder");
            add(item.id, item.title, QStringLiteral("page"),
                item.parentTitle ? std::optional<QString>(QStringLiteral("parent")) : std::nullopt, item.text);
            if (i == 20) {
                db->run(QStringLiteral("UPDATE nodes SET deleted_at = 5 WHERE id = ?"), {item.id});
                item.leaves = true;
            }
            if (i == 33) {
                db->run(QStringLiteral("UPDATE nodes SET kind = 'file', path = 'code/node_modules/a.txt' WHERE id = ?"),
                        {item.id});
                item.leaves = true;
            }
            items.push_back(item);
        }
    });
    // The folder and the 63 items fill one batch exactly. With fewer, part of the items would not
    // have been cut beside one another.
    ASSERT_EQ(Index::drainQueue(*db), 64);
    // All five columns are compared, so a wrong page, a wrong order or the title of another item
    // each show as a difference.
    struct Row {
        QString node;
        std::optional<qint64> page;
        qint64 ord;
        QString title;
        QString body;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> expected;
    expected.push_back({QStringLiteral("parent"), std::nullopt, 0, QStringLiteral("Garden folder"), QString()});
    for (const Item& item : items) {
        if (item.leaves) continue;
        const QString title = Index::chunkTitle(item.title, item.parentTitle);
        // An item without text stands for a single empty piece without a page, the same shape
        // drainQueue has to store.
        const std::vector<Index::Piece> pieces =
            item.text ? Index::pieces(*item.text) : std::vector<Index::Piece>{{std::nullopt, QString()}};
        // ord starts at 0 again for every item and follows the order of its pieces.
        for (size_t ord = 0; ord < pieces.size(); ++ord)
            expected.push_back({item.id, pieces[ord].page, qint64(ord), title, pieces[ord].body});
    }
    // Sorting by id shows the order in which the chunks were written. It has to be the order of
    // the queue, no matter which item was finished first.
    const std::vector<Row> stored = db->query<Row>(
        QStringLiteral("SELECT node_id, page, ord, title, body FROM chunks ORDER BY id"), {}, [](SQLite::Statement& s) {
            return Row{s.string(0), s.isNull(1) ? std::nullopt : std::optional<qint64>(s.int_(1)), s.int_(2), s.string(3),
                       s.string(4)};
        });
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], expected[i]) << i;
    // Guards the data itself: if the texts shrank, the comparison would still pass but prove
    // little.
    EXPECT_GT(expected.size(), 200u);
    // Of 64 items the trashed one and the one under the ignored folder leave no state, yet both
    // are gone from the queue.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_state")), 62);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_queue")), 0);
    EXPECT_NO_THROW(db->run(QStringLiteral("INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('integrity-check', 1)")));
}

// A different value for the same text would make stored hashes look like changed text, so an edit
// that speeds up the hash has to reproduce these numbers bit for bit.
TEST(WorkspaceIndexHash, StaysTheSameForTheSameText)
{
    // Stored hashes outlive the program that wrote them: the values are
    // FNV-1a of the text's UTF-8, whichever way it is computed.
    struct Case {
        // The empty text gives the starting value of 64-bit FNV-1a untouched. The last row mixes
        // plain letters, control characters, two-byte letters and an emoji, which is a surrogate
        // pair in a QString but four bytes in UTF-8, so hashing the units directly would fail
        // there.
        const char* text;
        quint64 hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
        {"Report \u00b7 Notes\001page\001caf\u00e9 na\u00efve \U0001F600 end", 0x3346491b25f3fc10ULL},
    };
    // The cast compares the bits as unsigned, whichever sign the returned type has.
    for (const Case& c : cases) EXPECT_EQ(quint64(Index::stableHash(QString::fromUtf8(c.text))), c.hash) << c.text;
}

TEST_F(IndexTables, ItemsWithoutWordsAndBatchesOfLargeTexts)
{
    // No text, or an empty one, leaves the item findable by its title; text
    // of white space alone leaves it indexed with no chunk at all.
    add(QStringLiteral("folder"), QStringLiteral("Plans"), QStringLiteral("folder"));
    add(QStringLiteral("empty"), QStringLiteral("Empty"), QStringLiteral("page"), QStringLiteral("folder"), QString());
    add(QStringLiteral("blank"), QStringLiteral("Blank"), QStringLiteral("page"), std::nullopt, QStringLiteral(" \n \n"));
    db->run(QStringLiteral("INSERT INTO nodes (id, kind, title, path, updated_at) VALUES "
                           "('vendored', 'file', 'index.js', 'app/node_modules/x/index.js', 1)"));
    // The ignored file counts as handled although nothing is stored for it; otherwise it would
    // stay in the queue.
    EXPECT_EQ(Index::drainQueue(*db), 4);
    // Chunks and states differ on purpose. "blank" has a state but no chunk, so it counts as
    // indexed, while the file under node_modules has neither. A chunk title is the item's own
    // title with its parent's behind it, as in "Empty · Plans".
    struct Case {
        const char* id;
        qint64 chunks;
        qint64 states;
        const char* title;
    } cases[] = {
        {"folder", 1, 1, "Plans"}, {"empty", 1, 1, "Empty · Plans"}, {"blank", 0, 1, ""}, {"vendored", 0, 0, ""},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id = '%1' AND body = '' AND prose = 0").arg(id)),
                  c.chunks)
            << c.id;
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_state WHERE node_id = '%1'").arg(id)), c.states) << c.id;
        if (c.chunks) {
            // Only the first word of the title is looked up, in the title column, since the body
            // of these chunks is empty.
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts WHERE chunk_fts MATCH 'title : \"%1\"' AND "
                                           "rowid IN (SELECT id FROM chunks WHERE node_id = '%2')")
                                .arg(QString::fromUtf8(c.title).section(u' ', 0, 0), id)),
                      1)
                << c.id;
        }
    }
    // A text past the batch's byte budget goes alone when it comes first,
    // and waits for the next batch behind others that passed the budget.
    const auto text = [](qsizetype bytes) {
        QString out;
        while (out.size() < bytes) out += QStringLiteral("Ninety-nine words about the orchard and its old trees.\n");
        return out;
    };
    add(QStringLiteral("big"), QStringLiteral("Big"), QStringLiteral("page"), std::nullopt, text(1600000));
    add(QStringLiteral("small"), QStringLiteral("Small"), QStringLiteral("page"), std::nullopt, text(100));
    // The large text came first and is taken although it is over the budget. If it were put off
    // instead, it would never find a batch small enough and would block the queue.
    EXPECT_EQ(Index::drainQueue(*db), 1);
    EXPECT_EQ(queued(), QStringList{QStringLiteral("small")});
    EXPECT_EQ(Index::drainQueue(*db), 1);
    for (const char* id : {"m1", "m2", "m3"})
        add(QString::fromLatin1(id), QStringLiteral("M"), QStringLiteral("page"), std::nullopt, text(510000));
    add(QStringLiteral("big2"), QStringLiteral("Big 2"), QStringLiteral("page"), std::nullopt, text(1600000));
    // After m1 and m2, about 1.02 million bytes, there is still room for m3. After it, at about
    // 1.53 million, there is none for big2, which starts the next batch.
    EXPECT_EQ(Index::drainQueue(*db), 3);
    EXPECT_EQ(queued(), QStringList{QStringLiteral("big2")});
    EXPECT_EQ(Index::drainQueue(*db), 1);
}

TEST_F(IndexTables, BeforeTheFirstFillTheExtractedTextIsSearchedForTheLongestTerm)
{
    add(QStringLiteral("all"), QStringLiteral("All"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("Your tax return for 2023 is due in April."));
    add(QStringLiteral("two"), QStringLiteral("Two"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("The TAX RETURN was filed late."));
    add(QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("page"), std::nullopt, QStringLiteral("A return ticket."));
    add(QStringLiteral("none"), QStringLiteral("None"), QStringLiteral("page"), std::nullopt, QStringLiteral("Tax in 2023."));
    add(QStringLiteral("cafe"), QStringLiteral("Corner"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("Notes from the Café on the corner."));
    add(QStringLiteral("accents"), QStringLiteral("Accents"), QStringLiteral("page"), std::nullopt,
        QString::fromUtf8("Cafe\xcc\x81 cre\xcc\x80me, written with combining accents."));
    // Scores are rounded to thousandths, so that thirds can be compared as whole numbers. Nothing
    // was drained in this test, so the answers come from node_text.
    const auto found = [&](const QString& query) {
        std::vector<std::pair<QString, int>> out;
        for (const Index::Found& row : Index::searchRows(*db, query, 10, std::nullopt))
            out.emplace_back(row.nodeID, int(std::lround(row.score * 1000)));
        return out;
    };
    // Rows are found by the longest term, "return", and then scored by the share of the terms they
    // hold: three of three, two of three and one of three. "none" holds two terms, "tax" and
    // "2023", but not the longest, and so does not appear.
    EXPECT_EQ(found(QStringLiteral("tax return 2023")),
              (std::vector<std::pair<QString, int>>{{QStringLiteral("all"), 1000}, {QStringLiteral("two"), 667},
                                                     {QStringLiteral("one"), 333}}));
    // Accents typed or stored as combining marks match their composed forms
    // and count towards the score.
    const std::vector<std::pair<QString, int>> cafes{{QStringLiteral("cafe"), 1000}, {QStringLiteral("accents"), 1000}};
    EXPECT_EQ(found(QString::fromUtf8("cafe\xcc\x81")), cafes);
    EXPECT_EQ(found(QStringLiteral("Café")), cafes);
    // The longest term is now "crème", which only one text has. That text holds both terms and
    // scores 1.
    EXPECT_EQ(found(QStringLiteral("café crème")), (std::vector<std::pair<QString, int>>{{QStringLiteral("accents"), 1000}}));
    // A query without a word has no longest term to look for and has to give no rows.
    EXPECT_TRUE(found(QStringLiteral("?!")).empty());
}

TEST_F(IndexTables, AMatrixThatFoundNoVectorsIsLoadedAgainOnceTheStampMoves)
{
    const QString model = QStringLiteral("nl-sentence-en-512");
    for (const char* id : {"a", "b"})
        add(QString::fromLatin1(id), QStringLiteral("Note"), QStringLiteral("page"), std::nullopt,
            QStringLiteral("A paragraph about the garden that is long enough to be embedded later."));
    while (Index::drainQueue(*db) > 0) {
    }
    // The reader has a connection of its own to the same file, so it sees the writes of db only
    // once they are committed.
    SQLite* reader = IndexReader::connection(path);
    ASSERT_TRUE(reader);
    const QString before = Matrix::indexStamp(*reader);
    // No chunk has a vector yet. The second call, with the same stamp, has to give the same empty
    // answer.
    EXPECT_FALSE(IndexReader::matrix(*reader, before, model, 30));
    EXPECT_FALSE(IndexReader::matrix(*reader, before, model, 30));
    // The embedding pass fills the vectors in, which moves the stamp.
    db->run(QStringLiteral("UPDATE chunks SET vec = x'") + QString(2 * (512 + 4), u'1') + QStringLiteral("'"));
    // The update wrote 1032 hexadecimal digits, which are 516 bytes for each chunk: one for each
    // of the 512 dimensions and four more. If the stamp did not change, the reader would go on
    // answering from the earlier empty result.
    const QString after = Matrix::indexStamp(*reader);
    ASSERT_NE(after, before);
    const std::shared_ptr<const Matrix> matrix = IndexReader::matrix(*reader, after, model, 30);
    ASSERT_TRUE(matrix);
    // Both chunks now have a vector, and each gives one row.
    EXPECT_EQ(matrix->rows(), 2);
}

TEST_F(IndexTables, AnItemThatAlwaysFailsIsParkedAndTheOthersStored)
{
    add(QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("page"), std::nullopt, QStringLiteral("first text"));
    add(QStringLiteral("two"), QStringLiteral("Two"), QStringLiteral("page"), std::nullopt, QStringLiteral("second text"));
    add(QStringLiteral("three"), QStringLiteral("Three"), QStringLiteral("page"), std::nullopt, QStringLiteral("third text"));
    // The trigger makes the insert fail for this one item, whatever else is in the batch, and so
    // stands for an item that can never be stored.
    db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON chunks WHEN new.node_id = 'three' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // All three items were in the batch. The failure of one must not take the other two with it.
    EXPECT_EQ(Index::drainQueue(*db), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_state")), 2);
    EXPECT_EQ(queued(), QStringList{QStringLiteral("three")});
    // Parked, it no longer holds up the queue, and still counts as waiting.
    EXPECT_EQ(Index::drainQueue(*db), 0);
    // The queue row stays, so the item remains visible as waiting even though drainQueue passes
    // over it.
    EXPECT_EQ(Index::readCounts(*db).waiting, 1);
    // A new change gives it another try.
    db->exec(QStringLiteral("DROP TRIGGER refuse"));
    // The update goes through the trigger that queues changed text. That puts the item in the
    // queue anew and ends its parking.
    db->run(QStringLiteral("UPDATE node_text SET text = 'third text again' WHERE node_id = 'three'"));
    EXPECT_EQ(Index::drainQueue(*db), 1);
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(IndexTables, ABatchThatMeetsAnotherWritersLockWaitsWholeForTheNextPass)
{
    for (const char* id : {"one", "two", "three"})
        add(QString::fromLatin1(id), QStringLiteral("Note"), QStringLiteral("page"), std::nullopt, QStringLiteral("some text"));
    SQLite other(path);
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so db can read its
    // queue but cannot store the batch.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    // A lock concerns the whole batch and passes by itself, so no item is parked for it. Parking
    // would keep items out of the index until their next change.
    EXPECT_EQ(Index::drainQueue(*db), 0);
    other.exec(QStringLiteral("COMMIT"));
    // Nothing was left out for it: the next pass stores every item.
    EXPECT_EQ(Index::drainQueue(*db), 3);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_state")), 3);
}

// Texts read with older labelling are dropped once, so the indexer reads
// the pictures and videos again.
TEST_F(IndexTables, PicturesAndVideosAreReadAgainOnceForTheirLabels)
{
    // A file counts as a picture or a video by its mime type or, when none is stored, by the
    // extension of its title in any case: "clip.MOV" has only its name, "holiday" only its type.
    // Files in the trash keep their text, and so does the PDF.
    const struct {
        const char* id;
        const char* title;
        const char* mime; // empty: none stored
        bool trashed;
        bool dropped;
    } files[] = {
        {"clip", "clip.MOV", "", false, true},
        {"film", "holiday", "video/mp4", false, true},
        {"photo", "beach.jpg", "image/jpeg", false, true},
        {"old", "old.mp4", "video/mp4", true, false},
        {"oldphoto", "old.png", "image/png", true, false},
        {"letter", "letter.pdf", "application/pdf", false, false},
    };
    for (const auto& f : files) {
        db->run(QStringLiteral("INSERT INTO nodes (id, kind, title, mime, updated_at, deleted_at) VALUES (?, 'file', ?, ?, 1, ?)"),
                {QString::fromUtf8(f.id), QString::fromUtf8(f.title),
                 *f.mime ? std::optional(QString::fromUtf8(f.mime)) : std::nullopt,
                 f.trashed ? std::optional(2.0) : std::nullopt});
        db->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'ocr', 'old text')"),
                {QString::fromUtf8(f.id)});
    }
    // Only the rows of node_text go. The files themselves stay, and having no text is what makes
    // the indexer read them again.
    corbelia::relabelPicturesAndVideos(*db);
    for (const auto& f : files)
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text WHERE node_id = '%1'").arg(QString::fromUtf8(f.id))),
                  f.dropped ? 0 : 1)
            << f.id;
    // The two markers are what makes this a single run. Without them the new texts would be
    // dropped again at every start.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM index_meta WHERE key IN ('videos.labels.v1', 'pictures.labels.v2') "
                                   "AND value = '1'")),
              2);
    // Done once: a text read since stays.
    db->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES ('clip', 'ocr', 'new text')"));
    // The clip has a text again, just as before the first call, so only the markers can keep it.
    corbelia::relabelPicturesAndVideos(*db);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text WHERE node_id = 'clip'")), 1);
}

TEST_F(IndexTables, WithNoModelHereNoVectorsAreStoredAndThoseOfTheStandInGo)
{
    for (const char* id : {"a", "b", "c"})
        add(QString::fromLatin1(id), QStringLiteral("Page"), QStringLiteral("page"), std::nullopt,
            QStringLiteral("A paragraph about the garden and its trees, long enough to embed."));
    while (Index::drainQueue(*db) > 0) {
    }
    // What our word-hash stand-in once stored under the system sentence
    // model's tag: a vector with no meaning in it.
    db->run(QStringLiteral("INSERT OR REPLACE INTO index_meta (key, value) VALUES ('vectors.model', 'nl-sentence-en-512')"));
    db->run(QStringLiteral("UPDATE chunks SET vec = ? WHERE node_id = 'a'"), {Embedder::quantize(std::vector<float>(512, 0.1f))});
    // The pass waits for a model that can give vectors, and stores none.
    EXPECT_LT(EmbeddingPass::embedPass(*db), 0);
    // The tag in index_meta names the right model, so the tag alone would let the false vector
    // through. The pass has to remove it all the same, or searches by meaning would compare with
    // noise.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE vec IS NOT NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE prose = 1 AND vec IS NULL")), 3);
    // A second pass finds nothing left to clear and still reports that it waits, by a negative
    // result.
    EXPECT_LT(EmbeddingPass::embedPass(*db), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE vec IS NOT NULL")), 0);
}

TEST_F(IndexTables, TheLiteralLookupAsksARepeatedWordOnceAndAnswersAsTheWholeQuery)
{
    // Notes of a few words in uneven measure, long enough for several chunks
    // each, so that the weight of a repeated word moves the order and the
    // best chunk of an item.
    const QStringList vocabulary = {QStringLiteral("the"),   QStringLiteral("garden"),  QStringLiteral("river"),
                                    QStringLiteral("stone"), QStringLiteral("orchard"), QStringLiteral("harvest"),
                                    QStringLiteral("season"), QStringLiteral("letter")};
    // The fixed seed makes the texts, and with them the expected order, the same on every run. The
    // draw below goes from 0 to 11 and is capped at 7, so "letter" comes up in 5 of 12 draws and
    // each other word in 1 of 12.
    QRandomGenerator random(11);
    for (int i = 0; i < 300; ++i) {
        QString text;
        while (text.size() < 2600) {
            QString line;
            while (line.size() < 90) line += vocabulary[int(std::min(random.bounded(12u), 7u))] + u' ';
            text += line.trimmed() + QStringLiteral(".\n");
        }
        add(QStringLiteral("n%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("Note %1").arg(i), QStringLiteral("page"),
            std::nullopt, text);
    }
    // And a few that hold a long sentence of distinct words, more than one
    // lookup is given at once, some of them more than once.
    const QString sentence = QStringLiteral("Quarterly ledger entries record pruning, grafting, mulching, irrigation, "
                                            "fencing, ladders, crates, pallets, tractors, sprayers, hedges, beehives, "
                                            "compost and seedlings");
    // The number of extra "crates pallets" goes from none to three, so these four notes differ in
    // their scores for the repeated words.
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("s%1").arg(i), QStringLiteral("Ledger %1").arg(i), QStringLiteral("page"), std::nullopt,
            sentence + QStringLiteral(".\n") + QString(QStringLiteral("crates pallets ")).repeated(i) +
                QStringLiteral("the garden.\n"));
    while (Index::drainQueue(*db) > 0) {
    }
    db->run(QStringLiteral("INSERT INTO index_meta (key, value) VALUES ('chunks.ready', '1')"));
    using Row = std::tuple<QString, std::optional<int>, QString>;
    // Returns only item, page and snippet. The score is left out because the two ways of asking
    // may scale it differently, while the order still has to agree.
    const auto rows = [&](const QString& query, int limit, const std::optional<std::function<bool(const QString&)>>& accept) {
        std::vector<Row> out;
        const auto found = Index::keywordRows(*db, query, limit, 120, QStringLiteral("page"), accept);
        for (const Index::KeywordRow& row : found.value())
            out.emplace_back(row.id, row.page, row.snippet);
        return out;
    };
    // What the whole query asks, every copy of every word in it: each item
    // with its best chunk, in bm25 order.
    const auto whole = [&](const QString& query, int limit, const std::optional<std::function<bool(const QString&)>>& accept) {
        std::vector<Row> out;
        QSet<QString> seen;
        const auto found = db->query<std::tuple<QString, std::optional<qint64>, QString>>(
            QStringLiteral("SELECT c.node_id, c.page, c.body FROM chunk_fts JOIN chunks c ON c.id = chunk_fts.rowid WHERE "
                           "chunk_fts MATCH ? ORDER BY bm25(chunk_fts, 2.0, 1.0)"),
            {Index::literalMatch(Index::literalPhrases(query))},
            [](SQLite::Statement& s) { return std::tuple(s.string(0), s.int64(1), s.string(2)); });
        for (const auto& [id, page, body] : found) {
            // The limit counts accepted items, not rows read: a refused item takes no place, and
            // further chunks of an item already met are skipped.
            if (out.size() >= size_t(limit)) break;
            if (seen.contains(id)) continue;
            seen.insert(id);
            if (accept && !(*accept)(id)) continue;
            out.emplace_back(id, page ? std::optional<int>(int(*page)) : std::nullopt,
                             Index::snippet(body, Index::words(query.toLower()), 120));
        }
        return out;
    };
    // The ids end in a digit, which this filter relies on. It refuses about half the items, so the
    // lookup has to read further down the ranking to fill its limit.
    const std::function<bool(const QString&)> odd = [](const QString& id) { return id.back().digitValue() % 2 == 1; };
    // The last word without a space behind it is a prefix: in "river riv" it matches the river
    // chunks again, although the two words are not equal. "orchard garden orchard " ends in a
    // space, so its last word is a true repeat.
    const char* queries[] = {"garden", "garden river", "garden garden river", "the the the orchard harvest harvest",
                             "stone stone season stone letter", "river riv", "river river ri", "orchard garden orchard "};
    const QString many = sentence.toLower().remove(u',');
    // The long queries have more different words than one lookup takes, so the answer has to be
    // put together from several. The last two add repeats and an unfinished word to that.
    const QString queryList[] = {QString::fromLatin1(queries[0]), QString::fromLatin1(queries[1]), QString::fromLatin1(queries[2]),
                                 QString::fromLatin1(queries[3]), QString::fromLatin1(queries[4]), QString::fromLatin1(queries[5]),
                                 QString::fromLatin1(queries[6]), QString::fromLatin1(queries[7]), many,
                                 many + QStringLiteral(" crates crates pallets the garden"),
                                 QStringLiteral("the the ") + many + QStringLiteral(" garden gard")};
    for (const QString& query : queryList) {
        for (const auto& accept : {std::optional<std::function<bool(const QString&)>>(), std::optional(odd)}) {
            const std::vector<Row> expected = whole(query, 30, accept);
            // Two empty lists would be equal and prove nothing, so the reference has to find
            // something first.
            EXPECT_FALSE(expected.empty()) << query.toStdString();
            EXPECT_EQ(rows(query, 30, accept), expected) << query.toStdString() << (accept ? " (odd ids)" : "");
        }
    }
    // One word no chunk holds leaves nothing, however many others it has.
    EXPECT_TRUE(rows(many + QStringLiteral(" zeppelin"), 30, std::nullopt).empty());
    // A pasted passage of 1,500 words: the same answer as the few words it
    // repeats, in the same measure, each asked once. Asked copy by copy, it
    // kept the full-text index busy for minutes.
    const auto times = [](const QString& words, int copies) {
        QStringList out;
        for (int i = 0; i < copies; ++i) out << words;
        return out.join(u' ') + u' ';
    };
    // In bm25 each copy of a word adds its share again, so 750 copies of both multiply the scores
    // by 750 and leave the order as it was. What counts is the measure between the words: the next
    // check keeps 2 to 1 over 500 copies.
    EXPECT_EQ(rows(times(QStringLiteral("garden river"), 750), 30, std::nullopt), whole(QStringLiteral("garden river "), 30, std::nullopt));
    EXPECT_EQ(rows(times(QStringLiteral("garden garden river"), 500), 30, std::nullopt),
              whole(QStringLiteral("garden garden river "), 30, std::nullopt));
}

TEST_F(IndexTables, AChunkWithAnEmptyBodyRanksBelowOneWhoseBodyHasNoWords)
{
    // Three items titled alike: a folder's chunk has an empty body, and a
    // page of punctuation has a body the full-text index holds no word of;
    // bm25 scores those two the same, and only the empty body is lowered.
    add(QStringLiteral("folder"), QStringLiteral("Orchard"), QStringLiteral("folder"));
    add(QStringLiteral("marks"), QStringLiteral("Orchard"), QStringLiteral("page"), std::nullopt, QStringLiteral("(!)"));
    add(QStringLiteral("words"), QStringLiteral("Orchard"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("Notes on the orchard."));
    while (Index::drainQueue(*db) > 0) {
    }
    // Makes sure the chunk of punctuation exists with its body. If it had been stored empty, it
    // would be lowered like the folder and the comparison would lose its point.
    ASSERT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id = 'marks' AND body = '(!)'")), 1);
    db->run(QStringLiteral("INSERT OR IGNORE INTO index_meta (key, value) VALUES ('chunks.ready', '1')"));
    const auto order = [&](const std::optional<QSet<QString>>& scope) {
        QStringList out;
        for (const Index::Found& row : Index::searchRows(*db, QStringLiteral("orchard"), 10, scope)) out << row.nodeID;
        return out;
    };
    // The ids added here belong to no item. They only make the scope large, 503 ids against 3,
    // because the size of a scope must not change the order.
    QSet<QString> wide{QStringLiteral("folder"), QStringLiteral("marks"), QStringLiteral("words")};
    for (int i = 0; i < 500; ++i) wide.insert(QStringLiteral("other%1").arg(i));
    const QStringList expected{QStringLiteral("marks"), QStringLiteral("words"), QStringLiteral("folder")};
    EXPECT_EQ(order(std::nullopt), expected);
    EXPECT_EQ(order(QSet<QString>{QStringLiteral("folder"), QStringLiteral("marks"), QStringLiteral("words")}), expected);
    EXPECT_EQ(order(wide), expected);
    // A second connection learns the ranking's function as the first did.
    SQLite other(path);
    QStringList again;
    for (const Index::Found& row : Index::searchRows(other, QStringLiteral("orchard"), 10, std::nullopt)) again << row.nodeID;
    EXPECT_EQ(again, expected);
}

// Without a scope the match reads no chunk rows, and the rows shown read
// their items afterwards: the same items, places, snippets and scores in
// the same order as a scope of every item gives, three rows an item.
TEST_F(IndexTables, WithoutAScopeTheRowsAreThoseOfAScopeOfEveryItem)
{
    QString longText;
    // The 60 paragraphs hold the search word each and make well over 4,000 characters, enough for
    // more than three matching chunks.
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("Paragraph %1 of the orchard log: the pears, row %1, were picked and stored.\n\n").arg(i);
    add(QStringLiteral("log"), QStringLiteral("Orchard log"), QStringLiteral("page"), std::nullopt, longText);
    add(QStringLiteral("note"), QStringLiteral("Note"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("A short note on the orchard gate."));
    add(QStringLiteral("folder"), QStringLiteral("Orchard"), QStringLiteral("folder"));
    add(QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("Nothing about trees."));
    while (Index::drainQueue(*db) > 0) {
    }
    // The item needs more chunks than the three rows it may show, or the limit checked at the end
    // would not come into play.
    ASSERT_GT(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id = 'log'")), 3);
    db->run(QStringLiteral("INSERT OR IGNORE INTO index_meta (key, value) VALUES ('chunks.ready', '1')"));
    using Row = std::tuple<QString, std::optional<int>, QString, double>;
    // Rows are compared with their exact scores, not rounded ones, so both ways have to do the
    // same arithmetic.
    const auto rows = [&](const std::optional<QSet<QString>>& scope) {
        std::vector<Row> out;
        for (const Index::Found& row : Index::searchRows(*db, QStringLiteral("orchard"), 10, scope))
            out.emplace_back(row.nodeID, row.page, row.snippet, row.score);
        return out;
    };
    const QSet<QString> every{QStringLiteral("log"), QStringLiteral("note"), QStringLiteral("folder"),
                              QStringLiteral("other")};
    // The same items with 500 unknown ids around them: the scope still leaves no item out, but is
    // far larger.
    QSet<QString> wide = every;
    for (int i = 0; i < 500; ++i) wide.insert(QStringLiteral("elsewhere%1").arg(i));
    const std::vector<Row> unscoped = rows(std::nullopt);
    EXPECT_EQ(unscoped, rows(every));
    EXPECT_EQ(unscoped, rows(wide));
    QHash<QString, int> perItem;
    for (const auto& [id, page, snippet, score] : unscoped) {
        ++perItem[id];
        // This holds for the folder too. Its chunk has no body, so its snippet can only come from
        // the title.
        EXPECT_TRUE(snippet.contains(QStringLiteral("orchard"), Qt::CaseInsensitive)) << id.toStdString();
    }
    EXPECT_EQ(perItem, (QHash<QString, int>{{QStringLiteral("log"), 3}, {QStringLiteral("note"), 1},
                                            {QStringLiteral("folder"), 1}}));
}

TEST(WorkspaceIndexRanking, WithoutVectorsKeywordScoresLeadAndTiesGoToTheOlderChunk)
{
    // Without vectors, the keyword score alone at 0.7, ties by the smaller chunk id.
    HybridRanking::Candidates two{{7, {QStringLiteral("a"), std::nullopt, 0.5}}, {3, {QStringLiteral("b"), 2, 0.5}}};
    // The null matrix stands for an index without vectors, with no similarities to go with it.
    const auto plain = HybridRanking::combine(two, nullptr, {}, false, std::nullopt);
    ASSERT_EQ(plain.size(), 2u);
    // Both candidates have 0.5. Chunk 3 was given last and comes first, so the order of the input
    // plays no part.
    EXPECT_EQ(plain[0].chunk, 3);
    // 0.5 × 0.7 = 0.35: the keyword part keeps its weight and is not raised to fill the place of
    // the missing vectors.
    EXPECT_DOUBLE_EQ(plain[0].score, 0.35);
}

TEST(WorkspaceIndexRanking, ExactZOfTwoAndAHalfGivesPointEightFive)
{
    // Mean 0 and deviation 1 over sixteen rows, the first at 2.5.
    Matrix m;
    m.model = QStringLiteral("nl-sentence-en-512");
    // The squares are 2 × 6.25 and, from the seven pairs below, 14 × 0.25: 16 in all over 16 rows,
    // which is a deviation of 1. The values come in pairs of opposite sign, so the mean is 0 and
    // the first row's distance is its value, 2.5.
    std::vector<float> s = {2.5f, -2.5f};
    for (int i = 0; i < 7; ++i) s.insert(s.end(), {0.5f, -0.5f});
    // The parallel lists have to stay the same length, one entry a row. Chunk ids start at 1 and
    // rows at 0, so rowOf has to be right for the score to be read from the intended row. A page
    // of -1 means none.
    for (int r = 0; r < 16; ++r) {
        m.ids.push_back(r + 1);
        m.rowOf.insert(r + 1, r);
        m.items << QStringLiteral("i%1").arg(r);
        m.itemOf.push_back(r);
        m.pageOf.push_back(-1);
    }
    // Mean and deviation come from all sixteen rows, although only one is a candidate. The result
    // is 0.15 above the 0.7 that its keyword score of 1.0 would give without vectors.
    const auto ranked = HybridRanking::combine({{1, {QStringLiteral("i0"), std::nullopt, 1.0}}}, &m, s, false, std::nullopt);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_NEAR(ranked.front().score, 0.85, 1e-5);
}

TEST(WorkspaceIndexMeaning, MarginGrowsWithTheLibraryAndGatesTheBest)
{
    // The margin grows with the logarithm of the number of rows, since among more rows a high
    // score turns up more often by chance. From 100 to 1000 it rises by 1.223, and from 1000 to
    // 5000 by 0.855, which is 1.223 × log10(5).
    EXPECT_NEAR(MeaningSearch::margin(8, QStringLiteral("x")), 1.229, 0.001);
    EXPECT_NEAR(MeaningSearch::margin(100, QStringLiteral("x")), 2.570, 0.001);
    EXPECT_NEAR(MeaningSearch::margin(1000, QStringLiteral("x")), 3.793, 0.001);
    EXPECT_NEAR(MeaningSearch::margin(5000, QStringLiteral("dog")), 4.648, 0.001);
    // With three words the margin stops at 4.0, where one or two words at the same size ask for
    // 4.648.
    EXPECT_FLOAT_EQ(MeaningSearch::margin(5000, QStringLiteral("beach dogs sky")), 4.0f);
    EXPECT_NEAR(MeaningSearch::margin(5000, QStringLiteral("cat dogs")), 4.648, 0.001);

    Matrix m;
    m.model = QStringLiteral("gemma2-text-q4:256");
    std::vector<float> s;
    // Scores alternate closely around 0.01, so the background has a small spread and the three
    // rows raised below stand far out. The chunk ids run downwards, so a row number mistaken for
    // an id would show.
    for (int r = 0; r < 200; ++r) {
        m.ids.push_back(1000 - r);
        m.items << QStringLiteral("i%1").arg(r);
        m.itemOf.push_back(r);
        m.pageOf.push_back(r == 1 ? 4 : -1);
        s.push_back(r % 2 ? 0.0101f : 0.0099f);
    }
    s[0] = 0.50f;
    s[1] = 0.46f;
    s[2] = 0.40f;
    const auto rows = MeaningSearch::select(m, s, QStringLiteral("x"), 11);
    // The row at 0.40 is far above the background as well and still left out: a row also has to
    // come near the best one, which 0.46 does against 0.50.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].nodeID, QStringLiteral("i0"));
    EXPECT_EQ(rows[1].page, 4);
    // With equal scores no row stands out, however high they are. The deviation is then zero, and
    // the answer has to be empty.
    EXPECT_TRUE(MeaningSearch::select(m, std::vector<float>(200, 0.3f), QStringLiteral("x"), 11).empty());

    bool labelled = false;
    // Labels the query asks for come first, in the query's order, and the rest follow as stored,
    // so "dog, beach" turns into "beach, dog". "dogs" matches the label "dog". The line after the
    // labels is not shown.
    EXPECT_EQ(MeaningSearch::snippetOf(QStringLiteral("Picture · shows dog, beach, sky\nwords"),
                                       MeaningSearch::termsOf(QStringLiteral("beach dogs")), labelled),
              QStringLiteral("Shows beach, dog, sky"));
    EXPECT_TRUE(labelled);
    // No label matches, so the stored order stays. The flag is still true from the call before,
    // which shows that snippetOf has to set it to false and not merely leave it alone.
    EXPECT_EQ(MeaningSearch::snippetOf(QStringLiteral("Picture · shows dog, beach, sky"),
                                       MeaningSearch::termsOf(QStringLiteral("cat")), labelled),
              QStringLiteral("Shows dog, beach, sky"));
    EXPECT_FALSE(labelled);
}

} // namespace
} // namespace corbelia::test
