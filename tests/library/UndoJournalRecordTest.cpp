// The stored JSON of undo steps: each kind of change written exactly, read
// back to the same step, and the decoding rules for rows of earlier runs.

#include "library/UndoJournal.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corbelia;
using J = UndoJournal;

namespace {

// The fraction .25 is exact in binary, so the time is written as the short text wrapped() spells
// out and compares equal after decoding. The last field, glide, stays empty, which keeps its key
// out of the JSON.
J::Step stepOf(J::Change change, const QString& name = QStringLiteral("Step"))
{
    return J::Step{name, 1700000000.25, {std::move(change)}, std::nullopt};
}

// encode() gives no value for a step it cannot write. The placeholder text then makes the
// comparison fail with a readable message, where dereferencing the empty optional would be
// undefined.
QString encoded(const J::Step& step)
{
    const std::optional<QByteArray> json = J::encode(step);
    return json ? QString::fromUtf8(*json) : QStringLiteral("(not encoded)");
}

// Puts the text of one change into the step that stepOf() builds by default. Time and name are
// repeated here by hand, so both functions must change together. The keys stand in alphabetical
// order without white space, as encode() writes them.
QString wrapped(const QString& change)
{
    return QStringLiteral(R"({"at":1700000000.25,"changes":[)") + change + QStringLiteral(R"(],"name":"Step"})");
}

// A fan at the top level, with no parent. Its values are spelled out again in both fan rows of the
// case table, so a change here has to be made there too.
StoredFan ideas()
{
    return StoredFan{QStringLiteral("f1"), QStringLiteral("s"), std::nullopt, 1, 2.5, QStringLiteral("Ideas"),
                     1700000000, {QStringLiteral("a"), QStringLiteral("b")}};
}

} // namespace

// Both directions are held against the same handwritten text. Decoding starts from that text and
// not from what encode() returned, so a mistake made alike in writing and reading cannot cancel
// itself out.
TEST(UndoJournalRecord, EachKindIsWrittenExactlyAndReadsBackTheSame)
{
    // With a parent the record gains a parentID key, sorted between members and spaceID; ideas()
    // alone shows that a missing parent leaves the key out.
    StoredFan inFolder = ideas();
    inFolder.parentID = QStringLiteral("p");
    // Rules these rows fix: keys are sorted, slashes are escaped, whole numbers carry no decimal
    // point, and an empty optional such as stamp or bookmark leaves its key out. The sides of a
    // fan are the exception: a missing one is written as null. Bytes are written in base 64, so 00
    // 01 02 becomes AAEC; the explicit length 3 is needed because the first byte is a NUL.
    const std::vector<std::pair<J::Change, QString>> cases = {
        {J::Made{{QStringLiteral("a"), QStringLiteral("b")}}, R"({"made":{"_0":["a","b"]}})"},
        {J::Trashed{{{QStringLiteral("a"), Date{1700000000.5}}}}, R"({"trashed":{"_0":{"a":1700000000.5}}})"},
        {J::Restored{{{QStringLiteral("a"), Date{1700000000}}}}, R"({"restored":{"_0":{"a":1700000000}}})"},
        {J::Renamed{QStringLiteral("a"), {QStringLiteral("Old/1"), QStringLiteral("New")}},
         R"({"renamed":{"_0":"a","_1":{"from":"Old\/1","to":"New"}}})"},
        {J::Colored{{{QStringLiteral("a"), {QStringLiteral("gray"), QStringLiteral("red")}}}},
         R"({"colored":{"_0":{"a":{"from":"gray","to":"red"}}}})"},
        {J::Moved{{{QStringLiteral("a"),
                    {J::Place{std::nullopt, 10, 20.5, QStringLiteral("a0")},
                     J::Place{QStringLiteral("f"), -3, 4, QStringLiteral("a1")}}}}},
         R"({"moved":{"_0":{"a":{"from":{"position":"a0","x":10,"y":20.5},"to":{"parent":"f","position":"a1","x":-3,"y":4}}}}})"},
        {J::Placed{{{QStringLiteral("a"), {QPointF(1, 2), QPointF(3.5, -4)}}}},
         R"({"placed":{"_0":{"a":{"from":[1,2],"to":[3.5,-4]}}}})"},
        {J::Fans{{{QStringLiteral("f1"), {std::nullopt, ideas()}}}},
         R"({"fans":{"_0":{"f1":{"from":null,"to":{"createdAt":1700000000,"id":"f1","members":["a","b"],"spaceID":"s","title":"Ideas","x":1,"y":2.5}}}}})"},
        {J::Fans{{{QStringLiteral("f1"), {inFolder, std::nullopt}}}},
         R"({"fans":{"_0":{"f1":{"from":{"createdAt":1700000000,"id":"f1","members":["a","b"],"parentID":"p","spaceID":"s","title":"Ideas","x":1,"y":2.5},"to":null}}}})"},
        {J::FileEdit{QStringLiteral("a"), QStringLiteral(".corbelia/versions/a/1.txt"), 1700000000.125},
         R"({"fileEdit":{"_0":"a","stamp":1700000000.125,"version":".corbelia\/versions\/a\/1.txt"}})"},
        {J::FileEdit{QStringLiteral("a"), QStringLiteral("v"), std::nullopt}, R"({"fileEdit":{"_0":"a","version":"v"}})"},
        {J::FinderVersion{QStringLiteral("a"), QStringLiteral(".corbelia/edits/a.txt"), QStringLiteral("/home/u/a.txt"),
                          QByteArray("\x00\x01\x02", 3), QStringLiteral("a.txt")},
         R"({"finderVersion":{"_0":"a","bookmark":"AAEC","copy":".corbelia\/edits\/a.txt","original":"\/home\/u\/a.txt","title":"a.txt"}})"},
        {J::FinderVersion{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("/o"), std::nullopt, QStringLiteral("t")},
         R"({"finderVersion":{"_0":"a","copy":"c","original":"\/o","title":"t"}})"},
        {J::Coworker{QStringLiteral("turn-1234567890")}, R"({"coworker":{"_0":"turn-1234567890"}})"},
        {J::Notes{QStringLiteral("a"), {QStringLiteral("x"), QStringLiteral("y\n")}},
         R"({"notes":{"_0":"a","_1":{"from":"x","to":"y\n"}}})"},
    };
    for (const auto& [change, json] : cases) {
        SCOPED_TRACE(json.toStdString());
        const J::Step step = stepOf(change);
        EXPECT_EQ(encoded(step), wrapped(json));
        QString why;
        const std::optional<J::Step> back = J::decode(wrapped(json).toUtf8(), &why);
        // An ASSERT, because the next line dereferences the result; the reason from decode() is
        // printed when it fails.
        ASSERT_TRUE(back) << why.toStdString();
        EXPECT_TRUE(*back == step);
    }
}

TEST(UndoJournalRecord, GlideIsWrittenOnlyWhenThereIsOne)
{
    J::Step step = stepOf(J::Made{{QStringLiteral("a")}});
    EXPECT_FALSE(encoded(step).contains(QStringLiteral("glide")));
    step.glide = true;
    // The key sorts between changes and name, so a step with glide differs from one without it by
    // this one entry.
    EXPECT_EQ(encoded(step), QStringLiteral(R"({"at":1700000000.25,"changes":[{"made":{"_0":["a"]}}],"glide":true,"name":"Step"})"));
    EXPECT_EQ(J::decode(encoded(step).toUtf8())->glide, true);
    // A null reads as if the key were absent. The line also shows that an empty name and an empty
    // list of changes are accepted.
    EXPECT_EQ(J::decode(R"({"name":"","at":1,"changes":[],"glide":null})")->glide, std::nullopt);
}

// JSON has no form for NaN or infinity, so one such number makes encode() refuse the whole step.
// It is tried deep inside a change, as a coordinate, and in the step's own time.
TEST(UndoJournalRecord, AStepWithANonFiniteNumberIsNotEncoded)
{
    EXPECT_FALSE(J::encode(stepOf(J::Placed{{{QStringLiteral("a"), {QPointF(qQNaN(), 0), QPointF(1, 1)}}}})));
    J::Step step = stepOf(J::Made{{QStringLiteral("a")}});
    step.at = qInf();
    EXPECT_FALSE(J::encode(step));
}

TEST(UndoJournalRecord, DecodingRules)
{
    // Two rows end in this same message: a change with two known kinds, made and trashed, and a
    // change with no known kind at all.
    const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");
    struct Case {
        const char* json;
        bool ok;
        QString why; // checked when not empty
    };
    // Unknown keys are passed over, but each change needs exactly one known kind, and name, at and
    // changes must be there with the right types. A null stamp counts as absent, while a fan needs
    // both from and to, even if both are null. A point is an array of two numbers: the object form
    // and the one-number array are refused.
    const std::vector<Case> cases = {
        {R"({"name":"N","at":1.7e9,"changes":[]})", true, {}},
        {R"({"name":"N","at":1,"changes":[{"made":{"_0":["a"]},"other":1}]})", true, {}},
        {R"({"name":"N","at":1,"changes":[{"made":{"_0":["a"]},"trashed":{"_0":{}}}]})", false, oneKey},
        {R"({"name":"N","at":1,"changes":[{"other":{"_0":["a"]}}]})", false, oneKey},
        {R"({"name":"N","at":1,"changes":[{"made":{"_0":["a"],"extra":2}}]})", true, {}},
        {R"({})", false, {}},
        {R"({"at":1,"changes":[]})", false, {}},
        {R"({"name":"N","at":"1","changes":[]})", false, {}},
        {R"({"name":"N","at":1,"changes":[]) trailing)", false, {}},
        {R"({"name":"N","at":1,"changes":[{"fans":{"_0":{"f":{"to":null}}}}]})", false, {}},
        {R"({"name":"N","at":1,"changes":[{"fans":{"_0":{"f":{"from":null,"to":null}}}}]})", true, {}},
        {R"({"name":"N","at":1,"changes":[{"renamed":{"_0":"a","_1":{"from":null,"to":"b"}}}]})", false, {}},
        {R"({"name":"N","at":1,"changes":[{"placed":{"_0":{"a":{"from":{"x":1,"y":2},"to":[1,2]}}}}]})", false, {}},
        {R"({"name":"N","at":1,"changes":[{"placed":{"_0":{"a":{"from":[1],"to":[1,2]}}}}]})", false, {}},
        {R"({"name":"N","at":1,"changes":[{"moved":{"_0":{"a":{"from":{"x":1,"y":2},"to":{"x":1,"y":2,"position":"a"}}}}}]})",
         false, {}},
        {R"({"name":"N","at":1,"changes":[{"fileEdit":{"_0":"a","version":"v","stamp":null}}]})", true, {}},
        {R"({"name":"N","at":1,"changes":[{"fileEdit":{"_0":"a"}}]})", false, {}},
        {R"({"name":"N","at":1,"changes":[{"finderVersion":{"_0":"a","copy":"c","original":"o","title":"t","bookmark":"%%"}}]})",
         false, {}},
        {R"({"name":"N","at":1,"changes":[{"coworker":{"_0":5}}]})", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QString why;
        const std::optional<J::Step> step = J::decode(QByteArray(c.json), &why);
        EXPECT_EQ(step.has_value(), c.ok) << why.toStdString();
        if (!c.why.isEmpty()) {
            EXPECT_EQ(why, c.why);
        }
    }
    // A place whose parent is null reads back as a place at the top level.
    const auto moved = J::decode(
        R"({"name":"N","at":1,"changes":[{"moved":{"_0":{"a":{"from":{"parent":null,"x":1,"y":2,"position":"a0"},"to":{"x":1,"y":2,"position":"a1"}}}}}]})");
    ASSERT_TRUE(moved);
    // std::get throws if the change was decoded as another kind, so this line checks the kind as
    // well as the place.
    EXPECT_EQ(std::get<J::Moved>(moved->changes[0]).places.value(QStringLiteral("a")).from,
              (J::Place{std::nullopt, 1, 2, QStringLiteral("a0")}));
}

TEST(UndoJournalRecord, IdsAndSummaries)
{
    // One fan that was made (f1, nothing before) and one that was removed (f2, nothing after);
    // both count as touched.
    const J::Change fans = J::Fans{{{QStringLiteral("f1"), {std::nullopt, ideas()}}, {QStringLiteral("f2"), {ideas(), std::nullopt}}}};
    QStringList fanIDs = J::ids(fans);
    // Sorting makes the check independent of the order in which ids() lists the fans. For made
    // items, below, the given order b, a is expected unchanged.
    fanIDs.sort();
    EXPECT_EQ(fanIDs, (QStringList{QStringLiteral("fan:f1"), QStringLiteral("fan:f2")}));
    // A coworker step carries only the id of its turn, so it names no items.
    EXPECT_TRUE(J::ids(J::Coworker{QStringLiteral("t")}).isEmpty());
    EXPECT_EQ(J::ids(J::Made{{QStringLiteral("b"), QStringLiteral("a")}}), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    // What a summary holds depends on the kind: a count for made items and fans, both titles for a
    // rename, the last part of the path for a file edit, and the first eight characters of a turn
    // id, so 0123456789abcdef gives 01234567. Finder versions and notes show their kind alone,
    // which is why empty values do here.
    const std::vector<std::pair<J::Change, QString>> summaries = {
        {J::Made{{QStringLiteral("a"), QStringLiteral("b")}}, QStringLiteral("made 2")},
        {J::Renamed{QStringLiteral("a"), {QStringLiteral("A"), QStringLiteral("B")}}, QStringLiteral("renamed A→B")},
        {fans, QStringLiteral("fans 2")},
        {J::FileEdit{QStringLiteral("a"), QStringLiteral(".corbelia/versions/a/7.txt"), std::nullopt},
         QStringLiteral("fileEdit 7.txt")},
        {J::FinderVersion{}, QStringLiteral("finderVersion")},
        {J::Coworker{QStringLiteral("0123456789abcdef")}, QStringLiteral("coworker 01234567")},
        {J::Notes{}, QStringLiteral("notes")},
    };
    for (const auto& [change, text] : summaries) EXPECT_EQ(J::summary(change), text);
}
