// An @-mention typed into the running window's ask bar through the driver:
// the list under the bar, its keys, and the item a pick attaches.
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// Each test steers the running app with text commands and judges it by the state string the panel
// reports back. A command may take effect some time after it is appended, so the tests poll for an
// expected fragment before they send the next step. The last report stays in `state`, and the
// checks after a wait read that same snapshot. The fixture puts three files in the library before
// the app starts, and the row counts 3, 2 and 1 follow from their names.
class CoworkerMentionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
        ASSERT_TRUE(QDir().mkpath(space));
        // Two names start with "Budget" and one with "Holiday", so a bare "@" lists 3 rows,
        // "@budget" 2 and "@hol" 1. A change to these names changes the counts below.
        for (const char* name : {"Budget plan.txt", "Budget review.txt", "Holiday notes.txt"}) {
            QFile file(space + QString::fromUtf8(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Some words.\n");
        }
        ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    }
    QString panel() { return app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: ")); }
    bool panelShows(const QString& part, QString* last)
    {
        // Every poll overwrites `*last`, so after a timeout the failure message shows the newest
        // state. The pointer must not be null.
        return test::waitUntil([&] { return (*last = panel()).contains(part); }, 30s);
    }

    test::AppProcess app;
};

} // namespace

TEST_F(CoworkerMentionWindow, TypingAnAtShowsTheListAndAPickBecomesAChip)
{
    app.append(QStringLiteral("doublecmd"));
    QString state;
    ASSERT_TRUE(panelShows(QStringLiteral("body"), &state)) << app.output().right(3000).toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("mention "))) << state.toStdString();

    app.append(QStringLiteral("type @"));
    ASSERT_TRUE(panelShows(QStringLiteral("mention 3 rows, highlight 0"), &state))
        << state.toStdString() << app.output().right(3000).toStdString();
    app.append(QStringLiteral("wait 0.5"));
    ASSERT_FALSE(test::keepShot(app, QStringLiteral("coworker-mention")).isNull());

    // The letters narrow it; Down moves the highlight; Return picks it.
    app.append(QStringLiteral("type budget"));
    ASSERT_TRUE(panelShows(QStringLiteral("mention 2 rows, highlight 0"), &state)) << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    ASSERT_FALSE(test::keepShot(app, QStringLiteral("coworker-mention-typed")).isNull());
    // Keys are sent as macOS virtual key codes: 125 is Down, 36 Return and 53 Escape.
    app.append(QStringLiteral("key 125"));
    ASSERT_TRUE(panelShows(QStringLiteral("mention 2 rows, highlight 1"), &state)) << state.toStdString();
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(panelShows(QStringLiteral("chips 1"), &state)) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("mention "))) << state.toStdString();
    // Nothing may follow "draft ": the pick takes the whole "@budget" out of the field, not just
    // the "@".
    EXPECT_TRUE(state.endsWith(QStringLiteral("draft "))) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("turn ["))) << "Return picked; it sent nothing";
    app.append(QStringLiteral("wait 0.5"));
    ASSERT_FALSE(test::keepShot(app, QStringLiteral("coworker-mention-picked")).isNull());

    // Escape closes the list and leaves the coworker open.
    app.append(QStringLiteral("type Compare @hol"));
    ASSERT_TRUE(panelShows(QStringLiteral("mention 1 rows"), &state)) << state.toStdString();
    app.append(QStringLiteral("key 53"));
    // panelShows can only wait for text to appear, and here the list has to vanish. Asking for
    // "body" at the start keeps an empty report from passing as a closed list.
    ASSERT_TRUE(test::waitUntil([&] {
        state = panel();
        return state.startsWith(QStringLiteral("body")) && !state.contains(QStringLiteral("mention "));
    })) << state.toStdString();
    EXPECT_TRUE(state.endsWith(QStringLiteral("draft Compare @hol"))) << state.toStdString();
    app.stop();
}

// The items mentioned for one conversation stay with it: after a new one is
// started, the panel opens again with the field's words but not their chips.
TEST_F(CoworkerMentionWindow, ANewConversationLeavesTheMentionedItemsBehind)
{
    app.append(QStringLiteral("doublecmd"));
    QString state;
    ASSERT_TRUE(panelShows(QStringLiteral("body"), &state)) << app.output().right(3000).toStdString();
    app.append(QStringLiteral("type @hol"));
    ASSERT_TRUE(panelShows(QStringLiteral("mention 1 rows"), &state)) << state.toStdString();
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(panelShows(QStringLiteral("chips 1 [Holiday notes.txt@"), &state)) << state.toStdString();
    app.append(QStringLiteral("type Compare"));
    ASSERT_TRUE(panelShows(QStringLiteral("draft Compare"), &state)) << state.toStdString();

    app.append(QStringLiteral("do new-conversation"));
    app.append(QStringLiteral("do close-coworker"));
    // The close has to be logged before the next doublecmd, so that the command meets a closed
    // panel.
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel closed")); }))
        << app.output().right(3000).toStdString();
    app.append(QStringLiteral("doublecmd"));
    // The output keeps the line from the first opening, so a plain contains() would pass at once.
    // A count of 2 proves the second opening.
    ASSERT_TRUE(test::waitUntil([&] { return app.output().count(QStringLiteral("coworker: panel open")) == 2; }));
    ASSERT_TRUE(panelShows(QStringLiteral("draft Compare"), &state)) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("chips 0 []"))) << state.toStdString();
    app.stop();
}
