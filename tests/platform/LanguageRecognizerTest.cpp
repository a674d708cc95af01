/*
 * Feeds texts to a LanguageRecognizer and checks the language it names and the probability it
 * gives. Text adds up over calls to process until reset clears it, so a recognizer used for
 * several texts must be reset between them.
 */
#include "platform/LanguageRecognizer.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(LanguageRecognizer, NamesTheLanguageAndHowSureItIs)
{
    // Text without letters, empty or only digits and signs, is expected to give no language at all
    // rather than an unsure guess.
    struct Case {
        const char* text;
        std::optional<QString> language;
        bool sure; // a probability above 0.8
    } cases[] = {
        {"The children walked to school along the river every morning, and their teachers waited for them at the gate.",
         QStringLiteral("en"), true},
        {"Les enfants marchaient vers l'école le long de la rivière chaque matin, et leurs professeurs les attendaient.",
         QStringLiteral("fr"), true},
        {"Die Kinder gingen jeden Morgen am Fluss entlang zur Schule, und ihre Lehrer warteten am Tor auf sie.",
         QStringLiteral("de"), true},
        {"", std::nullopt, false},
        {"1234 5678 !!", std::nullopt, false},
    };
    LanguageRecognizer recognizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One recognizer serves all cases; without this, the French text would be judged together
        // with the English one before it.
        recognizer.reset();
        recognizer.process(QString::fromUtf8(c.text));
        EXPECT_EQ(recognizer.dominantLanguage(), c.language);
        const std::map<QString, double> odds = recognizer.hypotheses(1);
        EXPECT_LE(odds.size(), 1u);
        // The checks run from left to right: the language is read only if there is one, and at(),
        // which throws for a missing key, only after count() has found it.
        const bool sure = c.language && odds.count(*c.language) && odds.at(*c.language) > 0.8;
        EXPECT_EQ(sure, c.sure);
    }
}

TEST(LanguageRecognizer, ReadsWhatWasFedSinceTheLastReset)
{
    LanguageRecognizer recognizer;
    // One sentence fed in two parts, to be judged as a whole.
    recognizer.process(QStringLiteral("Les enfants marchaient vers l'école le long de la rivière chaque matin, "));
    recognizer.process(QStringLiteral("et leurs professeurs les attendaient devant la porte de la vieille école."));
    EXPECT_EQ(recognizer.dominantLanguage(), QStringLiteral("fr"));
    recognizer.reset();
    EXPECT_EQ(recognizer.dominantLanguage(), std::nullopt);
    EXPECT_TRUE(recognizer.hypotheses(3).empty());
}

} // namespace
} // namespace corbelia::test
