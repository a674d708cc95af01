// The emoji catalogue: its groups and order, names, the one-emoji test and
// the recent list in the user defaults.

#include "pages/document/PageEmoji.h"
#include "platform/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// Adding, dropping or moving an emoji at the end of a group means updating the table here, and a
// changed count also changes the total checked after the loop.
TEST(PageEmoji, HoldsEightGroupsInDisplayOrder)
{
    struct Expect {
        const char* id;
        int count;
        // Only the two ends are compared; the order between them is not checked.
        QString first, last;
    };
    const std::vector<Expect> expected = {
        {"Smileys & People", 211, QStringLiteral("😀"), QStringLiteral("👥")},
        {"Animals & Nature", 171, QStringLiteral("🐶"), QStringLiteral("🌫️")},
        {"Food & Drink", 121, QStringLiteral("🍏"), QStringLiteral("🧂")},
        {"Activity", 74, QStringLiteral("⚽"), QStringLiteral("🧩")},
        {"Travel & Places", 116, QStringLiteral("🚗"), QStringLiteral("🌁")},
        {"Objects", 198, QStringLiteral("⌚"), QStringLiteral("🔓")},
        {"Symbols", 239, QStringLiteral("❤️"), QStringLiteral("🕛")},
        {"Flags", 64, QStringLiteral("🏁"), QStringLiteral("🇵🇪")},
    };
    const auto& groups = PageEmoji::groups();
    // An assertion that stops the test, because the loop indexes both lists with the same i and
    // would read past the end of the shorter one.
    ASSERT_EQ(groups.size(), expected.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(groups[i].id, QString::fromUtf8(expected[i].id));
        EXPECT_EQ(groups[i].emoji.size(), expected[i].count);
        EXPECT_EQ(groups[i].emoji.front(), expected[i].first);
        EXPECT_EQ(groups[i].emoji.back(), expected[i].last);
        // noteRecent() turns away what isEmoji() rejects, so a catalogue entry failing here could
        // be picked but never remembered.
        for (const QString& e : groups[i].emoji) EXPECT_TRUE(PageEmoji::isEmoji(e)) << e.toStdString();
    }
    // The sum of the eight counts: 211 + 171 + 121 + 74 + 116 + 198 + 239 + 64 = 1194. all()
    // therefore drops nothing, and its two ends follow the group order.
    EXPECT_EQ(PageEmoji::all().size(), 1194);
    EXPECT_EQ(PageEmoji::all().front(), QStringLiteral("😀"));
    EXPECT_EQ(PageEmoji::all().back(), QStringLiteral("🇵🇪"));
    // Joined sequences, keycaps and flags are one character each.
    for (const QString& one : {QStringLiteral("🧑\u200D💻"), QStringLiteral("1️⃣"), QStringLiteral("🏳️\u200D🌈"),
                               QStringLiteral("🇫🇷")})
        EXPECT_TRUE(PageEmoji::all().contains(one)) << one.toStdString();
}

TEST(PageEmoji, NamesAndTheOneEmojiTest)
{
    struct Case {
        QString emoji;
        QString name;
    };
    // A name joins the names of the parts, while joiners, variation selectors and the keycap mark
    // add no words: 🧑 + joiner + 💻 gives "adult personal computer". A regional flag reads as
    // region name, code, then "flag".
    const std::vector<Case> cases = {
        {QStringLiteral("😀"), "grinning face"},
        {QStringLiteral("❤️"), "heavy black heart"},
        {QStringLiteral("1️⃣"), "digit one"},
        {QStringLiteral("🧑\u200D💻"), "adult personal computer"},
        {QStringLiteral("🏳️\u200D🌈"), "waving white flag rainbow"},
        {QStringLiteral("🇫🇷"), "france fr flag"},
        {QStringLiteral("🇺🇳"), "united nations un flag"},
        {QStringLiteral("🏴"), "waving black flag"},
        // A code no region has stands in for the region's name.
        {QStringLiteral("🇶🇶"), "qq qq flag"},
    };
    for (const Case& c : cases) EXPECT_EQ(PageEmoji::name(c.emoji), c.name) << c.emoji.toStdString();
    // Names are looked up by emoji, so one listed twice would share a key and leave this smaller
    // than all().
    EXPECT_EQ(PageEmoji::names().size(), PageEmoji::all().size());
    EXPECT_EQ(PageEmoji::names().value(QStringLiteral("🇬🇧")), QStringLiteral("united kingdom gb flag"));

    for (const QString& yes : {QStringLiteral("😀"), QStringLiteral("❤️"), QStringLiteral("1️⃣")})
        EXPECT_TRUE(PageEmoji::isEmoji(yes)) << yes.toStdString();
    // The match is on the exact sequence: U+2764 without its variation selector fails although ❤️
    // passes, and so does the bare digit of a keycap.
    for (const QString& no : {QString(), QStringLiteral("\u2764"), QStringLiteral("1"), QStringLiteral("doc.text"),
                              QStringLiteral("😀😀"), QStringLiteral("a")})
        EXPECT_FALSE(PageEmoji::isEmoji(no)) << no.toStdString();
}

TEST(PageEmoji, KeepsSixteenRecentNewestFirst)
{
    QTemporaryDir dir;
    // The defaults are shared by the whole process, so the switch to an empty temporary file has
    // to come before the first read.
    Defaults::shared().useFile(dir.filePath(QStringLiteral("defaults.ini")));
    const QString key = QString::fromLatin1(PageEmoji::recentKey);
    EXPECT_TRUE(PageEmoji::recent().isEmpty());

    // Written directly to fix a starting order. 😀 is second, so noting it must move it to the
    // front without adding a fourth entry.
    Defaults::shared().set(key, QStringList{QStringLiteral("🎉"), QStringLiteral("😀"), QStringLiteral("🚀")});
    PageEmoji::noteRecent(QStringLiteral("😀"));
    EXPECT_EQ(PageEmoji::recent(), (QStringList{QStringLiteral("😀"), QStringLiteral("🎉"), QStringLiteral("🚀")}));

    // What is no emoji is never noted; a hand-written entry is skipped on reading.
    for (const QString& no : {QStringLiteral("doc.text"), QString(), QStringLiteral("😀😀")}) PageEmoji::noteRecent(no);
    EXPECT_EQ(PageEmoji::recent().size(), 3);
    Defaults::shared().set(key, QStringList{QStringLiteral("Plane"), QStringLiteral("🎉")});
    EXPECT_EQ(PageEmoji::recent(), QStringList{QStringLiteral("🎉")});
    // Reading filters only the result; the stored list still holds both entries.
    EXPECT_EQ(Defaults::shared().value(key).toStringList().size(), 2);

    // Seventeen distinct emoji, one over the limit: 16 ends up first, 1 last, and 0 is pushed out
    // together with the older 🎉.
    for (int i = 0; i < 17; ++i) PageEmoji::noteRecent(PageEmoji::all()[i]);
    const QStringList kept = PageEmoji::recent();
    ASSERT_EQ(kept.size(), 16);
    EXPECT_EQ(kept.front(), PageEmoji::all()[16]);
    EXPECT_EQ(kept.back(), PageEmoji::all()[1]);
}

} // namespace
} // namespace corbelia
