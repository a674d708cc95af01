#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corbelia {

// Document thumbnails drawn apart from the application: each in a child
// process of our own executable, in its "--doc-thumb FILE OUT.png" mode, so
// that a reader that crashes on a file, takes past the budget or grows past
// the memory bound ends only that child. Such a file gets no thumbnail and
// is taken as a suspect (ReaderTrials), and the application runs on. The
// child runs in a process group of its own that dies with the thread that
// started it, its picture comes back through a temporary file, and at most
// `width` children run at once while other drawings wait their turn. One for
// the process; any thread.
class DocThumbRunner {
public:
    // What one child may take, starting included: a page's own render budget
    // and the start of a sanitizer build on a loaded machine fit in it.
    static constexpr std::chrono::seconds budget{30};
    static constexpr int width = 3;
    // A child's address space. Our libraries take about 700 MB of it; the
    // readers' own budgets keep a hostile file's work far below the rest.
    static constexpr qint64 memoryLimit = 2LL * 1024 * 1024 * 1024;
    // The same bound as resident memory, where the sanitizers' shadow
    // memory leaves no room for an address-space limit.
    static constexpr int residentLimitMB = 1536;

    enum class Outcome {
        drawn,   // the child drew the picture
        none,    // the child ended well with no thumbnail (not a kind it draws, a file it refused)
        failed,  // the child crashed, was killed or ran out of time: the file is a suspect
        stopped, // the application is going; nothing is said about the file
    };
    struct Result {
        Outcome outcome = Outcome::none;
        QImage picture;
    };

    static DocThumbRunner& shared();

    // Whether the file is of the kinds drawn in a child: PDFs and the office
    // packages. Pictures are drawn in the process.
    static bool takes(const QString& filePath);
    // The child's arguments that draw `filePath` into `out`.
    static QStringList arguments(const QString& filePath, const QString& out);

    // Draws the thumbnail of `filePath` in a child and waits for it, its
    // turn included. Blocking: worker threads only.
    Result draw(const QString& filePath);
    // Ends the children running and starts no more: the application is
    // going. Their files are not taken as suspects.
    void stop();
    bool stopped();

private:
    DocThumbRunner() = default;
    Result run(const QString& program, const QString& filePath);

    std::mutex m_mutex;
    std::condition_variable m_turn;
    int m_running = 0;
    bool m_stopped = false;
};

} // namespace corbelia
