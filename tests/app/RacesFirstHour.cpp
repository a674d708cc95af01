// The session scripts/races runs under valgrind's helgrind: a launch and a
// short first hour of the real program (a page opened and typed into, a PDF
// opened, a palette search, the coworker panel), steered through its
// command file as the end-to-end tests steer it. The program runs inside
// the launcher CORBELIA_RACES_LAUNCHER names (words split at white space);
// everything runs some fifty times slower there, so each step waits long.
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <csignal>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

constexpr auto slow = 600s;

// Sends `line`, then a mark, and waits for the mark: what the line started
// has had its turn of the main thread.
void step(test::AppProcess& app, const QString& line, const QString& tag)
{
    app.append(line);
    app.append(QStringLiteral("mark ") + tag);
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark ") + tag + u' ', slow))
        << line.toStdString() << "\n" << app.output().toStdString();
}

// Asks `question` until its reply (less `prefix`) holds of `holds`.
void cameTo(test::AppProcess& app, const QString& question, const QString& prefix,
            const std::function<bool(const QString&)>& holds)
{
    QString last;
    const bool came = test::waitUntil(
        [&] {
            app.append(question);
            const std::optional<QString> reply = app.waitForReply(u'^' + QRegularExpression::escape(prefix), slow);
            last = reply ? reply->mid(prefix.size()) : QString();
            return reply && holds(last);
        },
        slow);
    ASSERT_TRUE(came) << question.toStdString() << " last told: " << last.toStdString();
}

TEST(RacesFirstHour, ALaunchAndAFirstHour)
{
    test::AppProcess app;
    const QString launcher = qEnvironmentVariable("CORBELIA_RACES_LAUNCHER");
    if (!launcher.isEmpty()) app.setLauncher(launcher.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
    const QString top = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(top);
    test::MiniPDF pdf;
    for (int p = 0; p < 3; ++p) pdf.pages.push_back({612, 792, 0, {QStringLiteral("Page %1 of the report").arg(p + 1)}});
    ASSERT_TRUE(test::writeFile(top + QStringLiteral("/report.pdf"), pdf.bytes()));
    ASSERT_TRUE(test::writeFile(top + QStringLiteral("/notes.txt"), "first words"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil(
        [&] { return app.output().contains(QStringLiteral("canvas: first frame drawn")) || !app.running(); }, slow))
        << app.output().toStdString();
    ASSERT_TRUE(app.output().contains(QStringLiteral("canvas: first frame drawn"))) << app.output().toStdString();

    // A page, opened and typed into.
    const QString page = app.ask(QStringLiteral("lib page top Plan"), QStringLiteral("TestDriver lib page: "));
    step(app, QStringLiteral("openid ") + page, QStringLiteral("page-open"));
    step(app, QStringLiteral("focus-page"), QStringLiteral("page-focus"));
    step(app, QStringLiteral("type Words of the first hour"), QStringLiteral("page-typed"));
    step(app, QStringLiteral("key 53"), QStringLiteral("page-closed"));

    // The PDF, once the scan has brought it in.
    std::optional<QString> report;
    ASSERT_TRUE(test::waitUntil([&] { return (report = test::idOf(app, QStringLiteral("report.pdf"))).has_value(); },
                                slow));
    app.append(QStringLiteral("openid ") + *report);
    cameTo(app, QStringLiteral("viewer shows"), QStringLiteral("TestDriver viewer shows: "),
           [](const QString& shows) { return shows == u"document"; });
    step(app, QStringLiteral("key 53"), QStringLiteral("pdf-closed"));

    // A search in the palette, answered.
    app.append(QStringLiteral("palette report"));
    cameTo(app, QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: "),
           [](const QString& rows) { return rows.startsWith(QStringLiteral("open=1 searching=0 ")); });
    step(app, QStringLiteral("palette-close"), QStringLiteral("palette-closed"));

    // The coworker panel, opened and closed.
    step(app, QStringLiteral("do coworker"), QStringLiteral("coworker-open"));
    step(app, QStringLiteral("wait 2"), QStringLiteral("coworker-shown"));
    step(app, QStringLiteral("do close-coworker"), QStringLiteral("coworker-closed"));

    // The quit, given the time a quit takes there.
    ::kill(pid_t(app.processId()), SIGTERM);
    EXPECT_TRUE(test::waitUntil([&] { return !app.running(); }, slow));
    app.stop();
}

} // namespace
