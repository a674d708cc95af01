// A file whose reading ended the application is left alone by the next
// launch's background work, until it changes.
#include "library/SQLite.h"
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <chrono>

using namespace corbelia;

namespace {

std::optional<QString> textSource(const QString& database, const QString& title)
{
    try {
        SQLite db(database);
        const auto rows = db.query<QString>(
            QStringLiteral("SELECT t.source FROM node_text t JOIN nodes n ON n.id = t.node_id WHERE n.title = ?"),
            {title}, [](SQLite::Statement& s) { return s.string(0); });
        return rows.empty() ? std::nullopt : std::optional(rows.front());
    } catch (const std::exception&) {
        return std::nullopt; // being written
    }
}

// The marks naming `name` that are in the folder now.
QStringList marksNaming(const QString& folder, const QString& name)
{
    QStringList found;
    for (const QString& mark : QDir(folder).entryList({QStringLiteral("*.mark")}, QDir::Files)) {
        QFile file(folder + u'/' + mark);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QFile::encodeName(name))) found << mark;
    }
    return found;
}

// Tells the moment a mark has been written whole into the folder.
class MarkWatch {
public:
    explicit MarkWatch(const QString& folder)
    {
        QDir().mkpath(folder);
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~MarkWatch()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    MarkWatch(const MarkWatch&) = delete;
    MarkWatch& operator=(const MarkWatch&) = delete;

    bool ready() const { return m_fd >= 0; }

    bool waitForMark(std::chrono::milliseconds deadline) const
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        alignas(inotify_event) char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd wait{m_fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QByteArray(event->name).endsWith(".mark")) return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int m_fd = -1;
};

} // namespace

TEST(ReaderTrialsEndToEnd, AFileBeingReadWhenTheApplicationDiedIsLeftAloneUntilItChanges)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    // Six thousand pages of one word each: the viewer measures every
    // page as it opens the file, which keeps its reader on it for seconds.
    test::MiniPDF slow;
    for (int n = 0; n < 6000; ++n) slow.pages.push_back({612, 792, 0, {QStringLiteral("quince")}});
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("slow.pdf"), slow.bytes()));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("plain.txt"), "Medlar words in plain text."));
    const QString marks = app.home() + QStringLiteral("/.cache/app.corbelia/reading");

    // The background readers read documents in children of their own, which
    // mark nothing here; the viewer reads in the application.
    ASSERT_TRUE(app.start());
    std::optional<QString> id;
    ASSERT_TRUE(test::waitUntil([&] { return (id = test::idOf(app, QStringLiteral("slow.pdf"))).has_value(); },
                                std::chrono::seconds(60)));
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(30)));
    // The mark lives only while the viewer reads, a fraction of a second on
    // a quiet machine: it is caught as it is written, not looked for.
    const MarkWatch watch(marks);
    ASSERT_TRUE(watch.ready());
    app.append(QStringLiteral("openid ") + *id);
    ASSERT_TRUE(watch.waitForMark(std::chrono::minutes(3)));
    // As a reader that crashes ends it: nothing of the program runs after.
    app.kill();
    ASSERT_FALSE(marksNaming(marks, QStringLiteral("slow.pdf")).isEmpty());
    // The index's child may have read the file before the end.
    const bool readBefore = textSource(app.databasePath(), QStringLiteral("slow.pdf")) == u"pdf";

    // The driver's commands are read from their start again, so the viewer
    // opens the file once more; it is closed once it shows the document.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil(
        [&] { return app.ask(QStringLiteral("viewer shows"), QStringLiteral("TestDriver viewer shows: ")) == u"document"; },
        std::chrono::minutes(2)));
    EXPECT_EQ(app.ask(QStringLiteral("viewer item"), QStringLiteral("TestDriver viewer item: ")), *id);
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(60)));
    // The rest of the library is read as always; the file is given no text
    // and its mark has become a suspect kept beside the marks.
    EXPECT_TRUE(test::waitUntil([&] { return textSource(app.databasePath(), QStringLiteral("plain.txt")) == u"text"; },
                                std::chrono::minutes(2)));
    if (!readBefore) {
        EXPECT_TRUE(test::waitUntil([&] { return textSource(app.databasePath(), QStringLiteral("slow.pdf")) == u"none"; },
                                    std::chrono::minutes(2)))
            << textSource(app.databasePath(), QStringLiteral("slow.pdf")).value_or(QStringLiteral("no text row")).toStdString();
    }
    EXPECT_TRUE(marksNaming(marks, QStringLiteral("slow.pdf")).isEmpty());
    EXPECT_TRUE(test::readFile(marks + QStringLiteral("/suspects")).contains("slow.pdf"));
    ASSERT_TRUE(app.running());

    // The person may still open it: the viewer reads it, and it stays a
    // suspect for the readers in the background.
    ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("slow.pdf")));
    QString shows;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            shows = app.ask(QStringLiteral("viewer shows"), QStringLiteral("TestDriver viewer shows: "));
            return shows == u"document";
        },
        std::chrono::minutes(2)))
        << shows.toStdString();
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(test::readFile(marks + QStringLiteral("/suspects")).contains("slow.pdf"));

    // Changed (a page fewer), it is read again.
    slow.pages.pop_back();
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("slow.pdf"), slow.bytes()));
    EXPECT_TRUE(test::waitUntil([&] { return textSource(app.databasePath(), QStringLiteral("slow.pdf")) == u"pdf"; },
                                std::chrono::minutes(3)));
    app.stop();
    // A quit of its own leaves no mark, even of a read still under way.
    EXPECT_TRUE(QDir(marks).entryList({QStringLiteral("*.mark")}, QDir::Files).isEmpty());
}
