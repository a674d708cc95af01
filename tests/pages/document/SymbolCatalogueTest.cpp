// The symbol catalogue: its tables, the picker's list, labels, search texts,
// the search rule and the resolver from icon values to drawable symbols.

#include "interface/Symbols.h"
#include "pages/document/SymbolCatalogue.h"

#include <QSet>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

using namespace SymbolCatalogue;

// The four tables are tied together by counts plus membership: 277 names without a repeat, and 277
// aliases that contain each of those names, leave no room for an alias under an unlisted name.
// Adding a name means changing these numbers along with the tables.
TEST(SymbolCatalogue, TablesHoldEveryNameOnceWithADrawableSymbol)
{
    EXPECT_EQ(allSymbolNames().size(), 277);
    // A repeated name would shrink the set below 277 while the list kept its size. Both calls must
    // return the same list, or the two iterators would not form a range.
    EXPECT_EQ(QSet<QString>(allSymbolNames().begin(), allSymbolNames().end()).size(), 277);
    EXPECT_EQ(symbolAliases().size(), 277);
    EXPECT_EQ(symbolKeywords().size(), 32);
    EXPECT_EQ(leadingSymbolNames().size(), 35);
    for (const QString& name : allSymbolNames()) {
        // This asserts because value() on a missing key gives an empty string, and the glyph check
        // below would then report on that instead of on the missing alias.
        ASSERT_TRUE(symbolAliases().contains(name)) << name.toStdString();
        // Every symbol a name stands for has a glyph of its own.
        EXPECT_TRUE(Symbols::isSymbol(symbolAliases().value(name))) << name.toStdString();
    }
    // Keywords cover 32 of the 277 names, so the check runs from keyword to alias. A misspelt key
    // would keep the count right and be caught only here.
    for (const QString& name : symbolKeywords().keys())
        EXPECT_TRUE(symbolAliases().contains(name)) << name.toStdString();
    for (const QString& name : leadingSymbolNames())
        EXPECT_TRUE(symbolAliases().contains(name)) << name.toStdString();
}

TEST(SymbolCatalogue, PickerListsLeadingNamesThenTheRestEachSymbolOnce)
{
    const QStringList& list = pickerSymbolNames();
    // 277 names less the 20 dropped ones below. It asserts because at(35) needs a list longer than
    // 35.
    ASSERT_EQ(list.size(), 257);
    EXPECT_EQ(list.mid(0, 35), leadingSymbolNames());
    // The leading names fill indexes 0 to 34, so 35 is the first of the rest.
    EXPECT_EQ(list.at(35), u"Activity");
    // Code-value order after the leading names: "BookOpen" before "Bookmark".
    EXPECT_LT(list.indexOf(QStringLiteral("BookOpen")), list.indexOf(QStringLiteral("Bookmark")));
    // The names dropped for a symbol an earlier name already offers.
    const QStringList dropped = {
        QStringLiteral("Anchor2"),   QStringLiteral("BedSingle"),   QStringLiteral("CalendarSparkles"),
        QStringLiteral("FaceAngry"), QStringLiteral("FaceNeutral"), QStringLiteral("FileAudio"),
        QStringLiteral("Humidity"),  QStringLiteral("Image"),       QStringLiteral("Mars"),
        QStringLiteral("Parasol"),   QStringLiteral("Send"),        QStringLiteral("ShoppingBag"),
        QStringLiteral("Smartphone"), QStringLiteral("StickyNotes"), QStringLiteral("Table"),
        QStringLiteral("TagHorizontalEnd"), QStringLiteral("Terminal"), QStringLiteral("ThumbsDown"),
        QStringLiteral("TrendingUp"), QStringLiteral("Venus")};
    QStringList missing;
    for (const QString& name : allSymbolNames())
        if (!list.contains(name)) missing << name;
    // Sorting makes the comparison independent of the order of allSymbolNames(). The expected list
    // has to stay sorted too, so a newly dropped name goes in at its sorted place.
    missing.sort();
    EXPECT_EQ(missing, dropped);
    EXPECT_TRUE(list.contains(QStringLiteral("Ship")));
    QSet<QString> symbols;
    for (const QString& name : list)
        symbols.insert(symbolAliases().value(name));
    // As many symbols as listed names means no two entries of the picker draw the same one.
    EXPECT_EQ(symbols.size(), 257);
}

TEST(SymbolCatalogue, LabelsAndSearchTexts)
{
    struct Case {
        const char* name;
        const char* label;
    };
    // A space goes before an inner capital and before a digit; "Cctv" has neither and stays whole.
    // The label comes from the name alone, so "Anchor2" gets one here although the picker drops
    // it.
    for (const Case& c : std::vector<Case>{{"AlarmClock", "Alarm Clock"},
                                           {"Bin2", "Bin 2"},
                                           {"AppWindowTerminal", "App Window Terminal"},
                                           {"Cctv", "Cctv"},
                                           {"Anchor2", "Anchor 2"},
                                           {"IdCard", "Id Card"}})
        EXPECT_EQ(spacedSymbolLabel(QString::fromUtf8(c.name)), QString::fromUtf8(c.label)) << c.name;
    EXPECT_EQ(symbolLabels().size(), 257);
    EXPECT_EQ(symbolLabels().value(QStringLiteral("AlarmClock")), u"Alarm Clock");
    EXPECT_FALSE(symbolLabels().contains(QStringLiteral("Anchor2"))) << "only listed names have labels";
    // Three fields, one to a line: the label in lower case, the keywords, the system symbol name.
    // A name without keywords keeps its empty middle line, hence the two line breaks in a row for
    // "AlarmClock" below.
    EXPECT_EQ(symbolSearchText().value(QStringLiteral("Plane")), u"plane\nflight airplane fly travel\nairplane");
    EXPECT_EQ(symbolSearchText().value(QStringLiteral("AlarmClock")), u"alarm clock\n\nalarm");
}

TEST(SymbolCatalogue, SearchMatchesSubstringsInListOrder)
{
    struct Case {
        QString query;
        QStringList names;
    };
    // Queries are trimmed, tabs and no-break spaces included, and compared without case. "flight"
    // finds "Plane" through its keywords, and "bin 2" finds "Bin2" through its spaced label, as
    // the name itself has no space.
    const std::vector<Case> cases = {
        {QStringLiteral("money"), {QStringLiteral("Wallet"), QStringLiteral("Banknote"), QStringLiteral("Coins")}},
        {QStringLiteral("flight"),
         {QStringLiteral("Plane"), QStringLiteral("PlaneTakeoff"), QStringLiteral("PlaneLanding")}},
        {QStringLiteral("  ALARM "), {QStringLiteral("AlarmClock")}},
        {QStringLiteral("\tALARM\u00a0"), {QStringLiteral("AlarmClock")}},
        {QStringLiteral("plane"),
         {QStringLiteral("Plane"), QStringLiteral("PlaneTakeoff"), QStringLiteral("PlaneLanding"),
          QStringLiteral("Earth"), QStringLiteral("Rocket")}},
        {QStringLiteral("bin 2"), {QStringLiteral("Bin2")}},
        {QStringLiteral("qxq"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.query), c.names) << c.query.toStdString();
    // A query that is blank after trimming filters nothing, and a null one behaves alike. The
    // result is the picker's 257 names, not all 277.
    EXPECT_EQ(search(QStringLiteral("   ")), pickerSymbolNames());
    EXPECT_EQ(search(QString()), pickerSymbolNames());
}

TEST(SymbolCatalogue, ResolvesIconValues)
{
    struct Case {
        QString value;
        std::optional<QString> symbol;
    };
    // A value may be a catalogue name or a system symbol name. "plane" is neither, since case
    // counts here, unlike in the search; it gives no symbol rather than an empty string.
    const std::vector<Case> cases = {
        {QStringLiteral("Plane"), QStringLiteral("airplane")},
        {QStringLiteral("Anchor2"), QStringLiteral("ferry")}, // a dropped name still resolves
        {QStringLiteral("airplane"), QStringLiteral("airplane")}, // a system symbol name itself
        {QStringLiteral("AlarmClock"), QStringLiteral("alarm")},
        {QStringLiteral("Terminal"), QStringLiteral("apple.terminal")},
        {QStringLiteral("plane"), std::nullopt}, // names match with their case
        {QStringLiteral("no such thing"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(symbolName(c.value), c.symbol) << c.value.toStdString();
}

} // namespace
} // namespace corbelia
