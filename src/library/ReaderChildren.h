#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace corbelia {

// Work on a file of outside origin done apart from the application: each
// read in a child process of our own executable, in one of its child modes,
// so that a reader that crashes on a file, takes past the budget or grows
// past the memory bound ends only that child, and the application runs on.
// A file whose child crashed or grew too much is taken as a suspect
// (ReaderTrials); one whose read ran out of time is not, since a long read
// may be an honest one (its caller stores that it has nothing of it). The child runs in a
// process group of its own that dies with the thread that started it, its
// answer comes back through a file in a temporary folder of its own, and at
// most `width` children run at once while other reads wait their turn. The
// card thumbnails and the index's text reads share one (`shared()`), so that
// the quit ends them all; any thread.
//
// A child may also read a batch of files (runBatch()): it is given their
// list in a file of its folder and appends one answer line per file as it
// finishes it, so that what it did survives its end; a child that ends well
// may leave the last jobs to another batch. The budget then holds
// for each file, starting again at each answer; the file it was at when it
// failed is the one it failed on, and the files after it are left unread.
// A long honest read (a scan recognised page by page) says, at each step,
// that it goes on (stepTaken()): the budget starts again at each step too.
class ReaderChildren {
public:
    // What one child may take, starting included: a page's own render budget
    // and the start of a sanitizer build on a loaded machine fit in it.
    static constexpr std::chrono::seconds budget{30};
    static constexpr int width = 3;
    // A child's address space. Our libraries take about 700 MB of it; the
    // readers' own budgets keep a hostile file's work far below the rest.
    static constexpr qint64 memoryLimit = 2LL * 1024 * 1024 * 1024;
    // The same bound as resident memory, where the sanitizers' shadow
    // memory leaves no room for an address-space limit; the resident watch
    // ends such a child before it, the others before the converters' bound.
    static constexpr int residentLimitMB = 1536;

    enum class Outcome {
        drawn,   // the child wrote its answer
        none,    // the child ended well with no answer (a kind it does not read, a file it refused)
        failed,  // the child crashed, was killed (a suspect now) or ran out of time
        stopped, // the application is going; nothing is said about the file
    };

    struct Request {
        QString program;
        // The child's arguments, given the file it is to write its answer to.
        std::function<QStringList(const QString& out)> arguments;
        QString file;    // the outside file read: the suspect when the child fails
        QString outName; // the answer file's name in the child's folder
        // The last line with which a child that exits with a failing status
        // still says it ended well ("no thumbnail").
        QByteArray refusal;
        // For the log: "thumbnails: drawing FILE ended its drawer".
        QString topic, verb, worker;
        std::chrono::milliseconds limit = budget;
    };
    struct Result {
        Outcome outcome = Outcome::none;
        QByteArray answer; // the answer file's bytes, when drawn
    };
    struct Batch {
        QString program;
        // The child's arguments, given the file that lists its jobs and the
        // one it appends its answers to.
        std::function<QStringList(const QString& jobs, const QString& out)> arguments;
        QByteArray jobs;   // the list as the child reads it
        QStringList files; // each job's outside file, in the list's order
        QString topic, verb, worker;
        std::chrono::milliseconds limit = budget; // for each file
    };
    struct BatchResult {
        // drawn: the child ended well, with an answer for each job or for
        // those it took (the rest are left for another batch); failed: it
        // ended before, at the job after the answers (a suspect, unless its
        // time ran out); none:
        // it could not start; stopped: the application is going.
        Outcome outcome = Outcome::none;
        QList<QByteArray> answers; // the answer lines, newline gone, in the jobs' order
    };

    // The one the application's readers share.
    static ReaderChildren& shared();
    ReaderChildren() = default;
    ReaderChildren(const ReaderChildren&) = delete;
    ReaderChildren& operator=(const ReaderChildren&) = delete;

    // The executable whose child modes read outside files: our own, set by
    // the application as it starts. Empty where no such program runs (a
    // library test), and then readers read in their own process.
    static QString ownProgram();
    static void setOwnProgram(const QString& program);

    // Runs the child and waits for it, its turn included. Blocking: worker
    // threads only.
    Result run(const Request& request);
    // Runs one child over the batch and waits for it, its turn included.
    // Blocking: worker threads only.
    BatchResult runBatch(const Batch& batch);
    // Child side: the read under way took a step forward (a page of a scan
    // recognised), which gives it the budget afresh. Says so on standard
    // output, before the last line; nothing outside a child mode.
    static void stepTaken();
    // Child side: a child mode that reads calls it as it starts.
    static void beChild();

    // Removes the temporary folders of children whose maker was killed
    // before it could: each folder is named by the process that made it
    // (ReaderTrials::processName()), and the folders of one that still
    // runs, this one or another window's or tool server's, stay. Any thread.
    static void removeLeftovers();

    // Ends the children running and starts no more: the application is
    // going. Their files are not taken as suspects.
    void stop();
    bool stopped();

private:
    // Waits for a place among the children; false once stopped.
    bool takeTurn();
    void endTurn();
    Result runNow(const Request& request);
    BatchResult runBatchNow(const Batch& batch);

    std::mutex m_mutex;
    std::condition_variable m_turn;
    int m_running = 0;
    bool m_stopped = false;
};

} // namespace corbelia
