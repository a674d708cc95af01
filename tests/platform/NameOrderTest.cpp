/*
 * Sorts lists of names with namesInOrder under several default locales and expects the same order
 * from each, then checks the sign compareNames returns for single pairs. Changing the default
 * locale affects the whole process, so the sorting helper puts the earlier one back before it
 * returns.
 */
#include "platform/NameOrder.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace corbelia;

namespace {

// Sorts on a thread of its own, so the thread's collator is made under the
// locale the caller set, not under whatever an earlier test left.
QStringList sortedUnder(const QLocale& locale, QStringList names)
{
    // A default-made QLocale holds the default of this moment, which is what gets restored below.
    const QLocale before;
    QLocale::setDefault(locale);
    // The thread works on names by reference; join makes sure it has finished before the locale
    // changes back and the list is returned.
    std::thread([&] { std::stable_sort(names.begin(), names.end(), namesInOrder); }).join();
    QLocale::setDefault(before);
    return names;
}

} // namespace

TEST(NameOrderTest, NumbersGoByValueAndCaseIsIgnoredWhateverTheLocale)
{
    struct Case {
        const char* what;
        QStringList given;
        QStringList expected;
    };
    // Runs of digits compare as whole numbers: v1.9 comes before v1.10 because 9 is less than 10,
    // though by characters "1" would come before "9".
    const Case cases[] = {
        {"numbers by value", {"File 10", "File 2", "file 1", "File 100", "File 9"},
         {"file 1", "File 2", "File 9", "File 10", "File 100"}},
        {"several runs of digits", {"v1.10", "v1.9", "v1.2", "v10.0"}, {"v1.2", "v1.9", "v1.10", "v10.0"}},
        {"digits before letters, case aside", {"b", "B2", "a", "A10", "10", "2"}, {"2", "10", "a", "A10", "b", "B2"}},
        {"accents next to their letter, not after z", {"Zebra", "Élan", "eagle", "ember"},
         {"eagle", "Élan", "ember", "Zebra"}},
        {"a name before its longer forms", {"Report final", "Report", "Report 2"}, {"Report", "Report 2", "Report final"}},
        {"empty first", {"x", "", "1"}, {"", "1", "x"}},
    };
    // By character code É (U+00C9) would come after Z, so the C locale shows that the order does
    // not fall back to codes.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        for (const Case& c : cases) {
            // The reversed list must give the same result. That holds because no case has two
            // names that compare equal; a stable sort would leave such names in the order given.
            QStringList shuffled = c.given;
            std::reverse(shuffled.begin(), shuffled.end());
            EXPECT_EQ(sortedUnder(locale, c.given), c.expected) << c.what << " under " << locale.name().toStdString();
            EXPECT_EQ(sortedUnder(locale, shuffled), c.expected) << c.what << " (reversed) under " << locale.name().toStdString();
        }
    }
}

TEST(NameOrderTest, NamesThatDifferOnlyInCaseCompareEqual)
{
    // Zero means neither comes first, so the stable sort above would keep two such names as they
    // stood.
    EXPECT_EQ(compareNames(u"Budget", u"budget"), 0);
    // Both directions are checked, so a comparison that ignores the order of its arguments would
    // fail.
    EXPECT_LT(compareNames(u"File 2", u"File 10"), 0);
    EXPECT_GT(compareNames(u"File 10", u"File 2"), 0);
}
