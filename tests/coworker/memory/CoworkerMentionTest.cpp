// Finding the @-mention being typed and taking it out of the field.
#include "coworker/memory/CoworkerMention.h"

#include <gtest/gtest.h>

namespace corbelia {
namespace {

using namespace Qt::StringLiterals;

TEST(CoworkerMention, FindsTheMentionBeforeTheCaret)
{
    const QString longQuery(48, u'x');
    const struct {
        QString text;
        std::optional<int> caret;
        std::optional<int> start;
        QString query;
    } cases[] = {
        {"@", std::nullopt, 0, ""},
        {"Hi @bud", std::nullopt, 3, "bud"},
        {"Compare @bud with last year", 12, 8, "bud"},
        {"Compare @bud with last year", std::nullopt, 8, "bud with last year"},
        {"a@b", std::nullopt, std::nullopt, ""}, // after a letter
        {"1@b", std::nullopt, std::nullopt, ""},
        {"a\t@b", std::nullopt, 2, "b"},
        {u"Hi\u00A0@bud"_s, std::nullopt, 3, "bud"}, // any Unicode space, a no-break one too
        {u"Hi\u2009@bud"_s, std::nullopt, 3, "bud"},
        {"@" + longQuery, std::nullopt, 0, longQuery},
        {"@" + longQuery + "y", std::nullopt, std::nullopt, ""}, // 49 characters close the list
        {"@bud@", std::nullopt, std::nullopt, ""},               // an "@" right after the query
        {"@bud @", std::nullopt, 5, ""},                         // a new mention at its own place
        {"@two words", std::nullopt, 0, "two words"},
        {"line\n@x", std::nullopt, 5, "x"},
        {"@a\nb", std::nullopt, std::nullopt, ""},
        {"@bud", 99, 0, "bud"}, // a caret past the end is the end
        {"x @bud", 3, 2, ""},
    };
    for (const auto& c : cases) {
        const std::optional<CoworkerMention::Typed> typed = CoworkerMention::typed(c.text, c.caret);
        ASSERT_EQ(typed.has_value(), c.start.has_value()) << c.text.toStdString();
        if (!typed) continue;
        EXPECT_EQ(typed->start, *c.start) << c.text.toStdString();
        EXPECT_EQ(typed->query, c.query) << c.text.toStdString();
    }
}

TEST(CoworkerMention, PickTakesTheTypedMentionOut)
{
    const struct {
        QString draft;
        int start;
        std::optional<int> end;
        QString text;
        int caret;
    } cases[] = {
        {"Compare @bud with last year", 8, 12, "Compare with last year", 8},
        {"Hi @bud", 3, std::nullopt, "Hi ", 3},
        {"  @bud", 2, std::nullopt, "", 0},
        {"@bud then", 0, 4, "then", 0},
        {"See @bud, please", 4, 8, "See , please", 4},
        {"Short", 9, 12, "Short", 5},  // offsets past the end are clamped
        {"ab @cd", 3, 1, "ab @cd", 3}, // an end before the start drops nothing
    };
    for (const auto& c : cases) {
        const CoworkerMention::Picked picked = CoworkerMention::without(c.draft, c.start, c.end);
        EXPECT_EQ(picked.text, c.text) << c.draft.toStdString();
        EXPECT_EQ(picked.caret, c.caret) << c.draft.toStdString();
    }
}

} // namespace
} // namespace corbelia
