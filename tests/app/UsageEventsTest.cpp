#include "AppTestSupport.h"
#include "app/RootView.h"
#include "app/UpdateWiring.h"
#include "coworker/Coworker.h"
#include "library/Library.h"
#include "updates/Analytics.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QStringList events(const QJsonArray& queue)
{
    QStringList names;
    for (const QJsonValue& event : queue) names << event[QStringLiteral("event")].toString();
    return names;
}

// The coworker sits below the analytics; what it reports reaches the
// analytics' queue through the window's wiring, as in the application.
TEST(UsageEvents, TheCoworkerReportsEachOpeningAndEachRequest)
{
    registerUpdateServices(); // as the application's delegate does at launch
    RootView* root = test::openTestWindow();
    Analytics& analytics = Analytics::shared();
    const bool wasAllowed = analytics.allowed();
    analytics.setAllowedForTesting(true);
    analytics.discardPending();
    Library& library = Library::shared();
    ASSERT_TRUE(library.newNode(NodeKind::page, QStringLiteral("Budget"), std::nullopt, {0, 0}));

    // A first request that only names an item opens it without the agent
    // (which closes the panel), and still counts as a request.
    Coworker& coworker = Coworker::shared();
    coworker.ask(QStringLiteral("open Budget"));
    ASSERT_EQ(events(analytics.queue()), (QStringList{"coworker_opened", "coworker_asked"}));
    const QJsonObject asked = analytics.queue()[1][QStringLiteral("properties")].toObject();
    EXPECT_EQ(asked[QStringLiteral("follow_up")], QJsonValue(false));
    EXPECT_EQ(asked[QStringLiteral("items")], QJsonValue(0));
    EXPECT_EQ(asked[QStringLiteral("at_page_line")], QJsonValue(false));
    EXPECT_EQ(asked[QStringLiteral("$lib")], QJsonValue(QStringLiteral("corbelia-mac"))) << "stamped as any event";

    // Opening an open panel is no opening, and an empty request no request.
    coworker.close();
    coworker.open();
    ASSERT_TRUE(coworker.isOpen());
    coworker.open();
    coworker.ask(QStringLiteral("   "));
    EXPECT_EQ(events(analytics.queue()), (QStringList{"coworker_opened", "coworker_asked", "coworker_opened"}));

    coworker.close();
    analytics.discardPending();
    analytics.setAllowedForTesting(wasAllowed);
    delete root;
}

} // namespace
