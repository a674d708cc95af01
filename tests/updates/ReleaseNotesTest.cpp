/*
 * Checks the two ways release notes come in: from the JSON resource built into the application,
 * through decode and find, and from the HTML description of an update, through fromHTML and
 * decodeEntities. The JSON side is strict, and one bad release empties the whole list. The HTML
 * side passes over items it does not recognise and gives no notes when the headline or every item
 * is missing. Both sides produce the same ReleaseNotes type.
 */
#include "updates/ReleaseNotes.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

TEST(ReleaseNotesResource, DecodesReleasesAndOneBadReleaseEmptiesTheList)
{
    // The unknown keys "extra" and "note" must do no harm. The second release has neither date nor
    // fixes, and the third repeats version 1.4.
    const QByteArray good = R"({"releases": [
        {"version": "1.4", "date": "May", "headline": "Faster", "extra": 1,
         "items": [{"icon": "bolt", "title": "Quick", "detail": "Opens at once.", "note": "x"}],
         "fixes": ["one", "two"]},
        {"version": "1.3", "headline": "Calmer", "items": []},
        {"version": "1.4", "headline": "Shadowed", "items": []}]})";
    const QList<ReleaseNotes> releases = ReleaseNotes::decode(good);
    // The repeated 1.4 stays in the list: decode neither merges nor drops releases, and it keeps
    // the order of the file.
    ASSERT_EQ(releases.size(), 3);
    EXPECT_EQ(releases[0].version, QStringLiteral("1.4"));
    EXPECT_EQ(releases[0].date, QStringLiteral("May"));
    ASSERT_EQ(releases[0].items.size(), 1);
    EXPECT_EQ(releases[0].items[0], (ReleaseNotes::Item{"bolt", "Quick", "Opens at once."}));
    EXPECT_EQ(releases[0].fixes, (QStringList{"one", "two"}));
    EXPECT_FALSE(releases[1].date) << "absent, not empty";
    EXPECT_FALSE(releases[1].fixes);

    // Each text breaks one rule: a second release without items, a version that is a number, an
    // item without detail, a fix that is not a string, a date that is null instead of absent, no
    // "releases" key, no JSON, and no text at all. In the first, the good release 1.4 is lost
    // along with the bad one.
    const char* bad[] = {
        R"({"releases": [{"version": "1.4", "headline": "A", "items": []}, {"version": "1.5", "headline": "B"}]})",
        R"({"releases": [{"version": 14, "headline": "A", "items": []}]})",
        R"({"releases": [{"version": "1.4", "headline": "A", "items": [{"icon": "x", "title": "y"}]}]})",
        R"({"releases": [{"version": "1.4", "headline": "A", "items": [], "fixes": [1]}]})",
        R"({"releases": [{"version": "1.4", "headline": "A", "items": [], "date": null}]})",
        R"({"versions": []})",
        R"(not json)",
        "",
    };
    for (const char* json : bad) EXPECT_TRUE(ReleaseNotes::decode(json).isEmpty()) << json;
}

TEST(ReleaseNotesResource, TheApplicationCarriesTheNotesOfItsOwnVersion)
{
    // The version is written out here, so the built-in notes must keep an entry for 0.1.0 or this
    // test fails.
    const std::optional<ReleaseNotes> notes = ReleaseNotes::find(QStringLiteral("0.1.0"));
    ASSERT_TRUE(notes) << "the resource is built in and readable";
    EXPECT_FALSE(notes->items.isEmpty());
    // A shorter version is not taken as a prefix: 0.1 does not find 0.1.0.
    EXPECT_FALSE(ReleaseNotes::find(QStringLiteral("0.1")));
    EXPECT_FALSE(ReleaseNotes::find(QStringLiteral(" 0.1.0"))) << "compared as written, no trimming";
}

TEST(ReleaseNotesHTML, EntitiesDecodeInOrderAndNothingElseIsTouched)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The first row fixes the order: &amp; has to be decoded last. Decoded first, "&amp;lt;" would
    // become "&lt;" and then "<". Named or numbered entities outside the small known set stay as
    // written, and so do tags.
    const Case cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&#39;", "'"},
        {"&#x27;", "'"},
        {"&lt;b&gt; &quot;x&quot;", "<b> \"x\""},
        {"a&nbsp;b &#8217;", "a&nbsp;b &#8217;"},
        {"<i>kept</i>", "<i>kept</i>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReleaseNotes::decodeEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ReleaseNotesHTML, ReadsTheHeadlineItemsAndTheNumberOfFixes)
{
    // Two items are well formed. The other two are skipped because data-icon is not the first
    // attribute or stands in single quotes. The line break and spaces after the first </b> must
    // go, while a line break inside a detail stays.
    const QString html = QStringLiteral(
        "<h2>Quicker &amp; calmer</h2><h2>Second</h2>\n"
        "<ul><li data-icon=\"bolt\"><b>Fast</b>\n   Opens &#39;at once&#x27;.</li>\n"
        "<li data-icon=\"leaf\"><b>Calm</b> Two\nlines with <i>tags</i>.</li>\n"
        "<li class=\"x\" data-icon=\"no\"><b>Skipped</b> other attribute first</li>\n"
        "<li data-icon='no'><b>Skipped</b> single quotes</li></ul>\n"
        "<p data-fixes=\"007\"></p>");
    const std::optional<ReleaseNotes> notes = ReleaseNotes::fromHTML(html, QStringLiteral("1.5"));
    ASSERT_TRUE(notes);
    // The version comes from the caller, as the HTML does not state one.
    EXPECT_EQ(notes->version, QStringLiteral("1.5"));
    EXPECT_FALSE(notes->date);
    EXPECT_EQ(notes->headline, QStringLiteral("Quicker & calmer")) << "the first h2";
    ASSERT_EQ(notes->items.size(), 2);
    EXPECT_EQ(notes->items[0], (ReleaseNotes::Item{"bolt", "Fast", "Opens 'at once'."}));
    EXPECT_EQ(notes->items[1], (ReleaseNotes::Item{"leaf", "Calm", "Two\nlines with <i>tags</i>."}));
    // "007" is read as a decimal number, so the leading zeros do not matter.
    EXPECT_EQ(notes->fixesShown(), 7);

    struct Fixes {
        const char* attribute;
        qint64 count;
    };
    // A missing attribute and a number too large for 64 bits both count as 0. The largest value
    // that fits, 9223372036854775807, is kept as it is, which is possible because no list of that
    // length is built.
    const Fixes fixes[] = {{"", 0}, {"data-fixes=\"2\"", 2}, {"data-fixes=\"99999999999999999999\"", 0},
                           {"data-fixes=\"9223372036854775807\"", 9223372036854775807LL}};
    for (const Fixes& f : fixes) {
        const QString page = QStringLiteral("<h2>H</h2><li data-icon=\"a\"><b>T</b>d</li><p %1></p>")
                                 .arg(QString::fromUtf8(f.attribute));
        const std::optional<ReleaseNotes> read = ReleaseNotes::fromHTML(page, QStringLiteral("2"));
        ASSERT_TRUE(read) << f.attribute;
        EXPECT_EQ(read->fixesShown(), f.count) << f.attribute << ": a count, never a list that long";
        EXPECT_TRUE(read->fixes) << "present, even when empty";
    }
}

TEST(ReleaseNotesHTML, NoDescriptionHeadlineOrItemGivesNoNotes)
{
    // The first page has an item but its headline tag is in upper case, the second has a headline
    // but no item in the accepted form, the third has no headline, and the last is empty.
    const char* pages[] = {
        "<H2>Upper case</H2><li data-icon=\"a\"><b>T</b>d</li>",
        "<h2>No items</h2><li data-icon='a'><b>T</b>d</li>",
        "<li data-icon=\"a\"><b>T</b>d</li>",
        "",
    };
    for (const char* page : pages)
        EXPECT_FALSE(ReleaseNotes::fromHTML(QString::fromUtf8(page), QStringLiteral("1"))) << page;
    // An absent description is a case of its own, apart from an empty one, and gives no notes
    // either.
    EXPECT_FALSE(ReleaseNotes::fromHTML(std::nullopt, QStringLiteral("1")));
}

} // namespace
