/*
 * Checks the undo log's rules without touching a disk: which lines of a log count as records,
 * whether a card is still where it was put, which file belongs to a turn, and how items changed
 * since are reported. Each rule is a function of its arguments alone.
 */
#include "coworker/UndoLog.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(CoworkerUndoLog, ReadsOnlyTheRecordsItKnowsInFileOrder)
{
    // Blank lines, broken JSON, arrays, an unknown op and an op that is not a string are skipped
    // without ending the read. A position record with no items still counts, and so does the last
    // line, which has no line feed.
    const QByteArray text = "{\"op\":\"rename\",\"id\":\"a\",\"title\":\"Old\"}\n"
                            "\n"
                            "not json\n"
                            "[1,2]\n"
                            "{\"op\":\"teleport\",\"id\":\"a\"}\n"
                            "{\"op\":7}\n"
                            "{\"op\":\"position\",\"items\":[]}\n"
                            "{\"op\":\"fan\",\"id\":\"f\"}";
    const QList<QJsonObject> records = UndoLog::records(text);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].value(QStringLiteral("op")).toString(), QStringLiteral("rename"));
    EXPECT_EQ(records[1].value(QStringLiteral("op")).toString(), QStringLiteral("position"));
    EXPECT_EQ(records[2].value(QStringLiteral("op")).toString(), QStringLiteral("fan"));
}

TEST(CoworkerUndoLog, ACardWithinHalfAPointIsStillWhereTheCoworkerLeftIt)
{
    // The limit is exclusive and applies to each axis by itself: 10.49 passes and 10.5 does not.
    // The point (9.51, 19.51) passes although it lies about 0.69 away in a straight line.
    const QJsonObject after{{"afterX", 10.0}, {"afterY", 20.0}};
    const struct {
        double x, y;
        bool inPlace;
    } cases[] = {{10.49, 20, true}, {10.5, 20, false}, {9.51, 19.51, true}, {10, 20.5, false}};
    for (const auto& c : cases) EXPECT_EQ(UndoLog::stillInPlace(after, c.x, c.y), c.inPlace) << c.x << "," << c.y;
    // Without both after-keys there is nothing to compare with.
    EXPECT_TRUE(UndoLog::stillInPlace(QJsonObject{{"afterX", 10.0}}, 99, 99));
    // A number stored as a string counts as a missing key.
    EXPECT_TRUE(UndoLog::stillInPlace(QJsonObject{{"afterX", "10"}, {"afterY", 20.0}}, 99, 99));
}

TEST(CoworkerUndoLog, ThePathComesFromACanonicalTurnIDOnly)
{
    EXPECT_EQ(UndoLog::path(QStringLiteral("/cw"), QStringLiteral("0E1F9A52-6D3B-4C57-9E7A-2B51D3A0C4F1")),
              QStringLiteral("/cw/undo-0E1F9A52-6D3B-4C57-9E7A-2B51D3A0C4F1.jsonl"));
    // Lower case is refused too, so one turn has one spelling of its path.
    for (const char* bad : {"0e1f9a52-6d3b-4c57-9e7a-2b51d3a0c4f1", "../../etc/passwd", "", "0E1F9A52-6D3B-4C57-9E7A-2B51D3A0C4F1/x"})
        EXPECT_EQ(UndoLog::path(QStringLiteral("/cw"), QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(CoworkerUndoLog, TheMessageNamesOneItemOrCountsThem)
{
    EXPECT_EQ(UndoLog::changedSinceMessage(2, QStringLiteral("x")),
              QStringLiteral("2 items were changed since, so they were left as they are"));
    EXPECT_EQ(UndoLog::changedSinceMessage(1, QStringLiteral("Budget")),
              QStringLiteral("“Budget” was changed since, so it was left as it is"));
    // Without a title the sentence says "One item" instead of showing empty quotation marks.
    EXPECT_EQ(UndoLog::changedSinceMessage(1, QString()), QStringLiteral("One item was changed since, so it was left as it is"));
}
