#pragma once

#include "EditsFixture.h"
#include "interface/Toasts.h"
#include "library/ImportProgress.h"
#include "platform/FileClone.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QImage>

namespace corbelia::test {

// A library plus folders to add from: `temporary()` is the process's
// temporary folder for the test (TMPDIR points there), `docs()` an ordinary
// folder outside it and outside the library.
class AddFilesFixture : public EditsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        m_oldTemp = qgetenv("TMPDIR");
        QDir().mkpath(temporary());
        QDir().mkpath(docs());
        qputenv("TMPDIR", temporary().toUtf8());
        EditsFixture::SetUp();
        Toasts::shared().resetForTesting();
        // These tests are not about room on the disk; the ones that are set
        // their own readings. A nearly full build machine must not fail them.
        FileArrivals::availableCapacityForTesting() = [](const QString&) { return qint64(1) << 40; };
    }
    void TearDown() override
    {
        // Additions still under way finish before the library goes.
        if (lib) {
            lib->work().imports().sync([] {});
            lib->work().arrivals().sync([] {});
        }
        QCoreApplication::processEvents();
        EditsFixture::TearDown();
        FileArrivals::availableCapacityForTesting() = nullptr;
        FileClone::setMethodsForTesting(true, true);
        ImportProgress::setClockForTesting(nullptr);
        if (m_oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTemp);
    }

    QString temporary() const { return scratch.path() + QStringLiteral("/tmp"); }
    QString docs() const { return scratch.path() + QStringLiteral("/docs"); }

    // Writes a file (and its folders) at an absolute path.
    static void put(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(writeFile(path, bytes));
    }
    static void putPicture(const QString& path, int width, int height)
    {
        QDir().mkpath(QFileInfo(path).path());
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(path, "PNG"));
    }

    // Adds and waits for the end; the completion's ids, or none when it never came.
    struct Added {
        QStringList returned;
        std::optional<QStringList> completed;
        int completions = 0;
    };
    Added addAndWait(const QStringList& urls, const std::optional<QString>& into = std::nullopt,
                     QPointF at = {100, 100})
    {
        auto added = std::make_shared<Added>();
        added->returned = lib->addFiles(
            urls, into, true,
            [added](const QStringList& ids) {
                added->completed = ids;
                ++added->completions;
            },
            at);
        EXPECT_TRUE(waitUntil([&] { return added->completions > 0; }, std::chrono::seconds(60)));
        QCoreApplication::processEvents(); // a second completion would show here
        return *added;
    }

    // The node under `parent` titled `title`.
    std::optional<Node> child(const std::optional<QString>& parent, const QString& title) const
    {
        for (const Node& n : lib->children(parent))
            if (n.title == title) return n;
        return std::nullopt;
    }
    QStringList childTitles(const std::optional<QString>& parent) const
    {
        QStringList titles;
        for (const Node& n : lib->children(parent)) titles.push_back(n.title);
        return titles;
    }
    int rowCount()
    {
        return static_cast<int>(db().query<qint64>(QStringLiteral("SELECT count(*) FROM nodes"), {},
                                                   [](SQLite::Statement& s) { return s.int_(0); })
                                    .front());
    }

    QTemporaryDir scratch;

private:
    QByteArray m_oldTemp;
};

} // namespace corbelia::test
