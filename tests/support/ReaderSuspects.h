#pragma once

// The reading marks of a test: a cache folder of its own, files made
// suspects as a launch after a crash makes them, and a look at the marks a
// reader holds while it reads.
#include "library/ReaderTrials.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corbelia::test {

// Points the user's cache at a folder of its own while it lives.
class ReadingCache {
public:
    ReadingCache()
        : m_saved(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path()));
        QDir().mkpath(ReaderTrials::folder());
    }
    ~ReadingCache() { qputenv("XDG_CACHE_HOME", m_saved); }
    ReadingCache(const ReadingCache&) = delete;
    ReadingCache& operator=(const ReadingCache&) = delete;

    // The marks that name `path` now.
    static int marksOf(const QString& path)
    {
        const QString folder = ReaderTrials::folder();
        int found = 0;
        for (const QString& mark : QDir(folder).entryList({QStringLiteral("*.mark")}, QDir::Files)) {
            QFile file(folder + u'/' + mark);
            if (file.open(QIODevice::ReadOnly) && file.readAll().startsWith(QFile::encodeName(path) + '\t')) ++found;
        }
        return found;
    }

    // Makes `path` as it is now a suspect: a process that is gone left a mark
    // on it, and a launch took that mark.
    void makeSuspect(const QString& path)
    {
        const QString folder = ReaderTrials::folder();
        {
            const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(path);
            ASSERT_TRUE(trial.has_value());
            const QStringList own = QDir(folder).entryList({QStringLiteral("*.mark")}, QDir::Files);
            ASSERT_EQ(own.size(), 1);
            QFile mark(folder + u'/' + own.front());
            ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
            QFile left(folder + QStringLiteral("/4194303-1-%1.mark").arg(++m_left));
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            left.write(mark.readAll());
        }
        ASSERT_TRUE(ReaderTrials::takeLeftovers().contains(path));
        ASSERT_TRUE(ReaderTrials::isSuspect(path));
    }

    // Runs `read` on a thread of its own on a named pipe at `path` (which a
    // reader's open waits on until a writer comes) and tells whether the
    // file was marked while the reader was in it; the pipe then ends empty.
    // False as well when the reader never opened the file.
    static bool markedWhileRead(const QString& path, const std::function<void()>& read)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) != 0) return false;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            read();
            done = true;
        });
        bool marked = false;
        int writer = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A writer's open succeeds only once the reader has the pipe open.
        while (!done && writer < 0 && std::chrono::steady_clock::now() < until) {
            marked = marked || marksOf(path) > 0;
            writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (writer >= 0) {
            marked = marked || marksOf(path) > 0;
            ::close(writer);
        }
        reader.join();
        ::unlink(name.constData());
        return writer >= 0 && marked;
    }

private:
    QTemporaryDir m_home;
    QByteArray m_saved;
    int m_left = 0;
};

} // namespace corbelia::test
