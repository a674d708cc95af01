// The data folder removed under the open window: the sentence that says what
// happened and what to do shows whole in an alert over the window, once
// however many writes are refused, and stays until the person dismisses it.

#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

TEST(LibraryAlertEndToEnd, ARemovedDataFolderIsToldWholeUntilDismissed)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    ASSERT_NE(app.ask(QStringLiteral("lib page top Kept"), QStringLiteral("TestDriver lib page: ")), u"-");
    // Background work may still be making a file there as the folder goes.
    ASSERT_TRUE(test::waitUntil(
        [&] { return QDir(app.libraryRoot() + QStringLiteral("/.corbelia")).removeRecursively(); }, 20s));
    const QString sentence = QStringLiteral("Corbelia’s data folder in “") + QDir(app.libraryRoot()).dirName() +
                             QStringLiteral("” was removed, so nothing more can be saved. Quit, put the folder back, "
                                            "and open the library again.");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app.ask(QStringLiteral("lib page top Lost"), QStringLiteral("TestDriver lib page: ")), u"-");
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    const QString shot = test::buildDir() + QStringLiteral("/shots/data-folder-gone-alert.png");
    QString alert;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return (alert = app.ask(QStringLiteral("alert ") + shot, QStringLiteral("TestDriver alert: "))) != u"none";
        },
        20s))
        << app.output().right(3000).toStdString();
    EXPECT_EQ(alert, sentence);
    EXPECT_NE(app.ask(QStringLiteral("toast-latest"), QStringLiteral("TestDriver toast-latest: ")), sentence);

    // Longer than a notice stays: the alert is still there.
    app.append(QStringLiteral("wait 6"));
    EXPECT_EQ(app.ask(QStringLiteral("alert"), QStringLiteral("TestDriver alert: ")), sentence);
    app.append(QStringLiteral("key 36"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return app.ask(QStringLiteral("alert"), QStringLiteral("TestDriver alert: ")) == u"none"; }, 20s));
    // A later refusal does not bring it back.
    EXPECT_EQ(app.ask(QStringLiteral("lib page top Lost"), QStringLiteral("TestDriver lib page: ")), u"-");
    EXPECT_EQ(app.ask(QStringLiteral("alert"), QStringLiteral("TestDriver alert: ")), u"none");
    app.kill();
}
