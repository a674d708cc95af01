#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRectF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

// What a loaded machine may take for a step of the flow, a look-through or
// a bringing-in.
constexpr std::chrono::seconds patience(60);

// What the library's database says, read while the application runs.
std::optional<QString> settingIn(const AppProcess& app, const QString& key)
{
    SQLite db(app.databasePath());
    const auto rows = db.query<QString>(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key},
                                        [](SQLite::Statement& row) { return row.string(0); });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

qint64 countIn(const AppProcess& app, const QString& sql)
{
    SQLite db(app.databasePath());
    const auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& row) { return row.int64(0).value_or(0); });
    return rows.empty() ? -1 : rows.front();
}

QString state(AppProcess& app)
{
    return app.ask(QStringLiteral("onboard state"), QStringLiteral("TestDriver onboard: "));
}

// Waits for the flow to reach `step`, asking again as it moves.
bool reaches(AppProcess& app, const QString& step)
{
    return waitUntil([&] { return state(app).startsWith(QStringLiteral("step=") + step + u' '); },
                     patience);
}

void write(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

QString screen(AppProcess& app)
{
    return app.ask(QStringLiteral("onboard screen"), QStringLiteral("TestDriver onboard screen: "));
}

QString connection(AppProcess& app)
{
    return app.ask(QStringLiteral("onboard connection"), QStringLiteral("TestDriver onboard connection: "));
}

bool shows(AppProcess& app, const QString& step)
{
    return waitUntil([&] { return screen(app).contains(QStringLiteral(" page=onboardingPage-") + step + u' '); },
                     patience);
}

// A home folder of real documents: PDFs, pictures of noise (too big to be
// icons), notes and a few files nobody would bring in.
void fillHome(const QString& documents)
{
    MiniPDF pdf;
    pdf.pages.push_back({});
    pdf.pages.back().lines = {QStringLiteral("Quarterly report")};
    const QByteArray pdfBytes = pdf.bytes();
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    for (int i = 0; i < 150; ++i) put(documents + QStringLiteral("/Reports/report %1.pdf").arg(i), pdfBytes);
    QImage noise(160, 160, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate());
    for (int i = 0; i < 60; ++i) {
        const QString path = documents + QStringLiteral("/Trips/2024/photo %1.png").arg(i);
        QDir().mkpath(QFileInfo(path).path());
        noise.save(path, "PNG");
    }
    for (int i = 0; i < 90; ++i)
        put(documents + QStringLiteral("/note %1.md").arg(i), QByteArray("# Note\n\nSomething to keep.\n"));
    for (int i = 0; i < 20; ++i) put(documents + QStringLiteral("/node_modules/pkg/x%1.pdf").arg(i), pdfBytes);
}

// One value of every row that `sql` selects, read while the application runs.
QStringList column(const AppProcess& app, const QString& sql, const SQLite::Values& values = {})
{
    SQLite db(app.databasePath());
    const auto rows = db.query<QString>(sql, values, [](SQLite::Statement& row) { return row.string(0); });
    return QStringList(rows.begin(), rows.end());
}

// From the name page to the start page with these answers.
void toTheStart(AppProcess& app, const QString& name, const QString& use)
{
    app.append(QStringLiteral("onboard name ") + name);
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("use")));
    app.append(QStringLiteral("onboard use ") + use);
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("start")));
}

// From a restart of the flow to the coworker page, starting fresh.
void toTheCoworker(AppProcess& app)
{
    app.append(QStringLiteral("onboard start"));
    ASSERT_TRUE(reaches(app, QStringLiteral("profile")));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("use")));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("start")));
    app.append(QStringLiteral("onboard choice 1"));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("coworker")));
}

} // namespace

// The index's scan and apply verbs look through one folder as the first
// run would, and apply brings its proposal in.
TEST(OnboardingFlowEndToEnd, TheScanAndApplyVerbsLookThroughAFolderAndBringItIn)
{
    AppProcess app;
    QTemporaryDir outside;
    const QString picked = outside.path() + QStringLiteral("/Picked");
    write(picked + QStringLiteral("/a.pdf"), 10);
    write(picked + QStringLiteral("/p.png"), 30000);
    write(picked + QStringLiteral("/tool.sh"), 10);
    ASSERT_TRUE(app.start({QStringLiteral("index scan ") + picked}));
    const QString log = app.commandFile() + QStringLiteral(".index");
    const auto lines = [&] {
        QList<QByteArray> out = readFile(log).split('\n');
        if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return lines().size() >= 4; }, patience)) << app.output().toStdString();
    QList<QByteArray> got = lines();
    const QByteArray header = ("scan " + picked + ": looked 3, suggested 2, ").toUtf8();
    EXPECT_TRUE(got[0].startsWith(header) && got[0].endsWith(" ms")) << got[0].constData();
    EXPECT_EQ(got.mid(1), (QList<QByteArray>{"  Picked/ ", "    Documents/ a.pdf", "    Pictures/ p.png"}));
    EXPECT_EQ(countIn(app, QStringLiteral("SELECT count(*) FROM nodes WHERE kind = 'file'")), 0);

    QFile::remove(log);
    app.append(QStringLiteral("index apply ") + picked);
    ASSERT_TRUE(waitUntil([&] { return lines().size() >= 5; }, patience)) << app.output().toStdString();
    got = lines();
    EXPECT_TRUE(got[0].startsWith(header)) << got[0].constData();
    EXPECT_EQ(got.mid(1, 3), (QList<QByteArray>{"  Picked/ ", "    Documents/ a.pdf", "    Pictures/ p.png"}));
    EXPECT_EQ(got[4], "applied 2 files");
    EXPECT_EQ(countIn(app, QStringLiteral("SELECT count(*) FROM nodes WHERE kind = 'file' AND deleted_at IS NULL")), 2);
    app.stop();
}

TEST(OnboardingFlowEndToEnd, ANewPersonWalksTheScreenWithTheKeysAndEndsOnTheWelcomePage)
{
    AppProcess app;
    const QString documents = app.home() + QStringLiteral("/Documents");
    fillHome(documents);
    app.beFirstRun();
    ASSERT_TRUE(app.start({QStringLiteral("wait 1.5")}));
    ASSERT_TRUE(shows(app, QStringLiteral("profile")));
    // The name field has the keys one turn after the page is up.
    ASSERT_TRUE(waitUntil([&] { return screen(app).contains(QStringLiteral(" keys=name ")); }, patience));
    EXPECT_TRUE(screen(app).contains(QStringLiteral(" back=0 skip=1 ")));
    EXPECT_TRUE(screen(app).endsWith(QStringLiteral("title=Welcome to Corbelia")));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + shotPath(QStringLiteral("onboarding-app-profile")));
    // Return with no name nudges and stays.
    app.append(QStringLiteral("key 0 cmd"));
    app.append(QStringLiteral("key 51"));
    app.append(QStringLiteral("key 36"));
    EXPECT_TRUE(state(app).endsWith(QStringLiteral("nudge=Type what we should call you to continue.")));
    app.append(QStringLiteral("type Grace"));
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(shows(app, QStringLiteral("use")));
    EXPECT_TRUE(screen(app).contains(QStringLiteral(" back=1 skip=1 ")));
    app.append(QStringLiteral("key 125"));
    EXPECT_TRUE(state(app).contains(QStringLiteral(" use=work ")));
    app.append(QStringLiteral("key 125"));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + shotPath(QStringLiteral("onboarding-app-use")));
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(shows(app, QStringLiteral("start")));
    app.append(QStringLiteral("key 124"));
    EXPECT_TRUE(state(app).contains(QStringLiteral(" choice=1 ")));
    app.append(QStringLiteral("key 123"));
    EXPECT_TRUE(state(app).contains(QStringLiteral(" choice=0 ")));
    // The picker is the platform's dialog; the driver hands the flow what
    // the person would pick in it.
    app.append(QStringLiteral("onboard look ") + documents);
    ASSERT_TRUE(shows(app, QStringLiteral("review")));
    EXPECT_TRUE(screen(app).endsWith(QStringLiteral("title=Here’s a first layout")));
    EXPECT_TRUE(state(app).contains(QStringLiteral(" looked=300 folders=1 suggested=300 "))) << state(app).toStdString();
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + shotPath(QStringLiteral("onboarding-app-review")));
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(shows(app, QStringLiteral("coworker")));
    // The files are in.
    SQLite db(app.databasePath());
    const auto files = db.query<qint64>(
        QStringLiteral("SELECT COUNT(*) FROM nodes WHERE kind = 'file' AND deleted_at IS NULL"), {},
        [](SQLite::Statement& row) { return row.int_(0); });
    EXPECT_EQ(files.front(), 300);
    EXPECT_TRUE(connection(app).contains(QStringLiteral(" chord=0 ")));
    app.append(QStringLiteral("doublecmd"));
    EXPECT_TRUE(connection(app).contains(QStringLiteral(" chord=1 ")));
    // The chord while the flow is up leaves the coworker closed.
    EXPECT_TRUE(connection(app).contains(QStringLiteral(" panel=0 ")));
    // In test runs the keychain is left alone: a good key cannot be stored.
    app.append(QStringLiteral("onboard keydraft  sk-ant-abcdefghijklmnopqrstu\n"));
    app.append(QStringLiteral("onboard savekey"));
    EXPECT_TRUE(connection(app).endsWith(QStringLiteral("problem=Couldn’t save the key in your keyring. Try again.")));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + shotPath(QStringLiteral("onboarding-app-coworker")));
    app.append(QStringLiteral("key 33 cmd"));
    ASSERT_TRUE(shows(app, QStringLiteral("start")));
    app.append(QStringLiteral("key 124"));
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(shows(app, QStringLiteral("coworker")));
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=0 ")); }, patience));
    EXPECT_TRUE(screen(app).startsWith(QStringLiteral("shown=0 ")));
    const std::optional<QString> hello = settingIn(app, QStringLiteral("onboarding.helloPage"));
    ASSERT_TRUE(hello);
    EXPECT_TRUE(state(app).contains(QStringLiteral(" open=") + *hello + u' '));
    EXPECT_EQ(settingIn(app, QStringLiteral("profile.name")), QStringLiteral("Grace"));
    EXPECT_EQ(settingIn(app, QStringLiteral("profile.use")), QStringLiteral("school"));
    // The welcome page lies beside the folder brought in, not over it (a
    // folder card is 224 × 176, a page card 176 × 224).
    {
        struct Card {
            QString id, kind;
            QRectF frame;
        };
        const auto cards = db.query<Card>(
            QStringLiteral("SELECT id, kind, x, y FROM nodes WHERE parent_id IS NULL AND deleted_at IS NULL"), {},
            [](SQLite::Statement& row) {
                const QString kind = row.string(1);
                const QSizeF size = kind == u"folder" ? QSizeF(224, 176) : QSizeF(176, 224);
                const QPointF centre(row.double_(2), row.double_(3));
                return Card{row.string(0), kind, QRectF(centre - QPointF(size.width(), size.height()) / 2, size)};
            });
        ASSERT_GE(cards.size(), 2u);
        for (const Card& page : cards) {
            if (page.id != *hello) continue;
            for (const Card& other : cards) {
                if (other.id == page.id) continue;
                EXPECT_FALSE(page.frame.intersects(other.frame)) << other.kind.toStdString();
            }
        }
    }
    // Back on the canvas, as the person sees it right after the first run.
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" open=none ")); }, patience));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + shotPath(QStringLiteral("onboarding-app-canvas")));

    // Run again from the menu, the flow comes back with the answers, and a
    // click on Skip at the window's top right ends it.
    app.append(QStringLiteral("onboard start"));
    ASSERT_TRUE(shows(app, QStringLiteral("profile")));
    EXPECT_TRUE(state(app).contains(QStringLiteral(" name=Grace use=school ")));
    app.append(QStringLiteral("wait 0.5"));
    app.append(QStringLiteral("click 1400 44"));
    ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=0 ")); }, patience));
    app.stop();
}

TEST(OnboardingFlowEndToEnd, ANewLibraryIsGreetedAndEndsOnTheWelcomePage)
{
    AppProcess app;
    app.beFirstRun();
    ASSERT_TRUE(app.start({QStringLiteral("wait 1.5")}));
    ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=1 ")); }, patience));
    EXPECT_TRUE(state(app).startsWith(QStringLiteral("step=profile ")));

    app.append(QStringLiteral("onboard name"));
    EXPECT_TRUE(state(app).endsWith(QStringLiteral("nudge=none")));
    app.append(QStringLiteral("onboard next"));
    EXPECT_TRUE(state(app).endsWith(QStringLiteral("nudge=Type what we should call you to continue.")));
    EXPECT_TRUE(state(app).startsWith(QStringLiteral("step=profile ")));
    app.append(QStringLiteral("onboard name  Ada "));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("use")));
    app.append(QStringLiteral("onboard use school"));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("start")));
    app.append(QStringLiteral("onboard choice 1"));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("coworker")));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=0 ")); }, patience));

    EXPECT_EQ(settingIn(app, QStringLiteral("profile.name")), QStringLiteral("Ada"));
    EXPECT_EQ(settingIn(app, QStringLiteral("profile.use")), QStringLiteral("school"));
    const std::optional<QString> hello = settingIn(app, QStringLiteral("onboarding.helloPage"));
    ASSERT_TRUE(hello);
    EXPECT_TRUE(state(app).contains(QStringLiteral(" open=") + *hello + u' '));
    app.stop();
}

TEST(OnboardingFlowEndToEnd, LooksThroughTheHomeFolderAndSkipsLeaveAWorkingLibrary)
{
    AppProcess app;
    const QString home = app.home() + QStringLiteral("/Documents");
    for (int i = 0; i < 120; ++i) write(home + QStringLiteral("/Reports/r%1.pdf").arg(i), 100);
    for (int i = 0; i < 80; ++i) write(home + QStringLiteral("/Trips/2024/p%1.png").arg(i), 25000);
    for (int i = 0; i < 60; ++i) write(home + QStringLiteral("/notes%1.md").arg(i), 10);
    for (int i = 0; i < 40; ++i) write(home + QStringLiteral("/node_modules/x%1.pdf").arg(i), 10);
    for (int i = 0; i < 30; ++i) write(home + QStringLiteral("/tool%1.sh").arg(i), 10);
    app.setArguments({QStringLiteral("--setup")});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(reaches(app, QStringLiteral("profile")));
    app.append(QStringLiteral("onboard name Ada"));
    app.append(QStringLiteral("onboard next"));
    app.append(QStringLiteral("onboard use work"));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("start")));
    app.append(QStringLiteral("onboard look ") + home);
    ASSERT_TRUE(reaches(app, QStringLiteral("review")));
    const QString review = state(app);
    EXPECT_TRUE(review.contains(QStringLiteral(" looked=290 "))) << review.toStdString();
    EXPECT_TRUE(review.contains(QStringLiteral(" folders=1 suggested=260 "))) << review.toStdString();

    app.append(QStringLiteral("onboard back"));
    ASSERT_TRUE(reaches(app, QStringLiteral("start")));

    // A click on Skip at the window's top right from every step that offers
    // it; each restart comes back with the stored answers.
    const QStringList steps = {QStringLiteral("profile"), QStringLiteral("use"),    QStringLiteral("start"),
                               QStringLiteral("looking"), QStringLiteral("review"), QStringLiteral("coworker")};
    for (const QString& step : steps) {
        app.append(QStringLiteral("onboard start"));
        ASSERT_TRUE(reaches(app, QStringLiteral("profile")));
        if (step != u"profile") {
            app.append(QStringLiteral("onboard next"));
            ASSERT_TRUE(reaches(app, QStringLiteral("use")));
        }
        if (step != u"profile" && step != u"use") {
            app.append(QStringLiteral("onboard next"));
            ASSERT_TRUE(reaches(app, QStringLiteral("start")));
        }
        // The looking page held up as a long look-through holds it.
        if (step == u"looking") app.append(QStringLiteral("onboard go looking"));
        if (step == u"review") {
            // Return on "Pick folders…" opens the folder picker in the
            // Documents folder, where the person types two of its folders.
            app.append(QStringLiteral("key 36"));
            ASSERT_TRUE(waitUntil([&] { return screen(app).contains(QStringLiteral(" picker=1 ")); }, patience));
            app.append(QStringLiteral("shot ") + shotPath(QStringLiteral("onboarding-app-picker")));
            app.append(QStringLiteral("type \"Reports\" \"Trips\""));
            app.append(QStringLiteral("key 36"));
            ASSERT_TRUE(reaches(app, QStringLiteral("review")));
            const QString picked = state(app);
            EXPECT_TRUE(picked.contains(QStringLiteral(" looked=200 folders=2 suggested=200 "))) << picked.toStdString();
            EXPECT_TRUE(screen(app).contains(QStringLiteral(" picker=0 ")));
        }
        if (step == u"coworker") {
            app.append(QStringLiteral("onboard choice 1"));
            app.append(QStringLiteral("onboard next"));
        }
        ASSERT_TRUE(reaches(app, step));
        ASSERT_TRUE(shows(app, step));
        EXPECT_TRUE(screen(app).contains(QStringLiteral(" skip=1 ")));
        app.append(QStringLiteral("click 1400 44"));
        ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=0 ")); }, patience))
            << step.toStdString();
    }
    // Skipping made no welcome page and left the library working.
    EXPECT_FALSE(settingIn(app, QStringLiteral("onboarding.helloPage")));
    EXPECT_TRUE(state(app).contains(QStringLiteral(" open=none ")));

    // Escape closes the flow, but not while files are being added: the
    // adding page held up as a long bringing-in holds it.
    for (const QString& step : {QStringLiteral("adding"), QStringLiteral("coworker")}) {
        app.append(QStringLiteral("onboard start"));
        ASSERT_TRUE(shows(app, QStringLiteral("profile")));
        app.append(QStringLiteral("onboard go ") + step);
        ASSERT_TRUE(shows(app, step));
        app.append(QStringLiteral("key 53"));
        if (step == u"adding") {
            const QString held = state(app);
            EXPECT_TRUE(held.startsWith(QStringLiteral("step=adding ")) && held.contains(QStringLiteral(" sheet=1 ")))
                << held.toStdString();
            EXPECT_TRUE(screen(app).startsWith(QStringLiteral("shown=1 ")));
        } else {
            ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=0 ")); }, patience));
        }
    }

    // Bringing the proposal in makes its folder at the top level with the
    // documents inside, then moves on to the coworker.
    app.append(QStringLiteral("onboard start"));
    app.append(QStringLiteral("onboard look ") + home);
    ASSERT_TRUE(reaches(app, QStringLiteral("review")));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("coworker")));
    SQLite db(app.databasePath());
    const auto counts = db.query<qint64>(
        QStringLiteral("SELECT COUNT(*) FROM nodes WHERE kind = 'file' AND deleted_at IS NULL"), {},
        [](SQLite::Statement& row) { return row.int_(0); });
    ASSERT_EQ(counts.size(), 1U);
    EXPECT_EQ(counts.front(), 260);
    const auto tops = db.query<QString>(
        QStringLiteral("SELECT title FROM nodes WHERE parent_id IS NULL AND kind = 'folder' AND deleted_at IS NULL"), {},
        [](SQLite::Statement& row) { return row.string(0); });
    EXPECT_EQ(QStringList(tops.begin(), tops.end()), QStringList{QStringLiteral("Documents")});
    app.stop();
}

// The welcome page at the end of the flow when the library will not take
// it: the flow still ends on the top level with the viewer closed, leaves
// the welcome setting unwritten unless the page's text was written, and
// fills in the empty page a failed save left rather than making a second.
TEST(OnboardingFlowEndToEnd, AWelcomePageThatCannotBeMadeOrSavedStillEndsOnTheTopLevel)
{
    AppProcess app;
    const QString documents = app.home() + QStringLiteral("/Documents");
    for (int i = 0; i < 3; ++i) write(documents + QStringLiteral("/r%1.pdf").arg(i), 100);
    ASSERT_TRUE(app.start());
    app.append(QStringLiteral("onboard start"));
    ASSERT_TRUE(reaches(app, QStringLiteral("profile")));
    toTheStart(app, QStringLiteral("Ada"), QStringLiteral("work"));
    app.append(QStringLiteral("onboard look ") + documents);
    ASSERT_TRUE(reaches(app, QStringLiteral("review")));
    app.append(QStringLiteral("onboard next"));
    ASSERT_TRUE(reaches(app, QStringLiteral("coworker")));
    const QStringList folder = column(app, QStringLiteral("SELECT id FROM nodes WHERE kind = 'folder'"));
    const QStringList file = column(app, QStringLiteral("SELECT id FROM nodes WHERE kind = 'file' LIMIT 1"));
    ASSERT_EQ(folder.size(), 1);
    ASSERT_EQ(file.size(), 1);
    const QString hellos = QStringLiteral("SELECT id FROM nodes WHERE title = 'Hello' AND deleted_at IS NULL");

    struct Case {
        const char* label;
        QString refusal;   // what the library's database refuses
        bool pageMade;     // a page titled "Hello" is left and opened
        bool settingWritten;
    };
    const std::vector<Case> cases = {
        {"no page can be made",
         QStringLiteral("CREATE TRIGGER refused BEFORE INSERT ON nodes WHEN NEW.title = 'Hello' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
         false, false},
        {"the page's text cannot be saved",
         QStringLiteral("CREATE TRIGGER refused BEFORE UPDATE ON pages WHEN NEW.doc LIKE '%Welcome to Corbelia%' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
         true, false},
        {"all goes well", QString(), true, true},
    };
    std::optional<QString> firstHello;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        {
            SQLite db(app.databasePath());
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refused"));
            if (!c.refusal.isEmpty()) db.exec(c.refusal);
        }
        if (i > 0) toTheCoworker(app);
        // A file open in the viewer over its folder, which puts away the
        // page the last case opened.
        app.append(QStringLiteral("openid ") + folder.front());
        app.append(QStringLiteral("openid ") + file.front());
        ASSERT_TRUE(waitUntil([&] {
            return state(app).contains(QStringLiteral(" open=none folder=") + folder.front() + QStringLiteral(" viewer=1 "));
        }, patience)) << state(app).toStdString();
        app.append(QStringLiteral("onboard next"));
        ASSERT_TRUE(waitUntil([&] { return state(app).contains(QStringLiteral(" sheet=0 ")); },
                              patience));
        const QString ended = state(app);
        EXPECT_TRUE(ended.contains(QStringLiteral(" folder=top viewer=0 "))) << ended.toStdString();
        const QStringList made = column(app, hellos);
        ASSERT_EQ(made.size(), c.pageMade ? 1 : 0) << made.join(u',').toStdString();
        if (c.pageMade) {
            EXPECT_TRUE(ended.contains(QStringLiteral(" open=") + made.front() + u' ')) << ended.toStdString();
            // The page a failed save left is the one filled in later.
            if (!firstHello) firstHello = made.front();
            EXPECT_EQ(made.front(), *firstHello);
        } else {
            EXPECT_TRUE(ended.contains(QStringLiteral(" open=none "))) << ended.toStdString();
            EXPECT_EQ(app.ask(QStringLiteral("toast-latest"), QStringLiteral("TestDriver toast-latest: ")),
                      QStringLiteral("Couldn’t make the page. Try again."));
        }
        const std::optional<QString> setting = settingIn(app, QStringLiteral("onboarding.helloPage"));
        EXPECT_EQ(setting.has_value(), c.settingWritten);
        if (c.settingWritten) {
            EXPECT_EQ(setting, firstHello);
        }
    }
    ASSERT_TRUE(firstHello);
    const QStringList text = column(app, QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {*firstHello});
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text.front().contains(QStringLiteral("Welcome to Corbelia, Ada!")));
    app.stop();
}

} // namespace corbelia::test
