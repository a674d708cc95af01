#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

class QProcess;

namespace corbelia {

// The outside document converter (LibreOffice headless) and the one way the
// application runs it, for previews, page pictures and the text of old
// formats alike. A file our own readers refuse as hostile is never handed to
// it. It runs as LibreOffice's own program, not through its launcher, so
// that it dies with the thread that started it however the application
// ends; in a process group of its own under a memory limit (see
// ConverterProcess); with a profile, a shared-package cache and a temporary
// folder of its own inside the job's folder, so that a running office suite
// of the user's is neither used nor disturbed and nothing is written into
// LibreOffice's installation. The profile and temporary folder go when the
// run ends; the converted file stays in the job's folder. (Its one-instance
// pipe is still made in /tmp: the office program takes that folder whenever
// it is writable, whatever the environment says; the pipe's name comes from
// the profile, so no other office shares it, a run that is ended has its
// pipe removed after it, and the pipes of runs the whole application was
// killed in go at the next start.)
//
// An instance is one conversion, driven from the main thread: it reports its
// end once through finished(), unless end() or its own end comes first.
class DocumentConverter : public QObject {
    Q_OBJECT
public:
    // How long a caller waits for a conversion, and how long the converter
    // may run before it is ended. A caller that stops waiting may still take
    // what a conversion makes before it is ended.
    static constexpr int waitMs = 20'000;
    static constexpr int endMs = 120'000;

    struct Job {
        QString path;    // the document
        QString format;  // LibreOffice's target: "pdf", "png", "txt:Text"
        QString folder;  // made when missing; the converted file lands here
        QString program; // the converter; program() when empty
        int endMs = DocumentConverter::endMs;
    };

    enum class Outcome {
        made,       // made() names the converted file
        failed,     // refused as hostile, failed, or ended at its limit
        notStarted, // no converter, or it could not be started
    };
    Q_ENUM(Outcome)

    // LibreOffice's program found through the soffice launcher on PATH (the
    // binary beside the launcher's target), or the program found when no
    // such binary lies beside it; empty when none is installed.
    static QString program();
    // The file a job makes when it succeeds.
    static QString madeFile(const Job& job);

    // Runs the job on the calling thread, waiting at most `wait` ms; the
    // converter is ended when the wait runs out. Any thread; the thread must
    // live until this returns (it is the converter's parent).
    static std::optional<QString> convertNow(const Job& job, int wait = waitMs);

    explicit DocumentConverter(Job job, QObject* parent = nullptr);
    // Ends the converter, without waiting for it.
    ~DocumentConverter() override;

    // Checks the file on a worker, then runs the converter.
    void start();
    // Ends the converter now, without waiting; finished() does not come.
    void end();
    bool running() const { return m_state == State::checking || m_state == State::converting; }
    const QString& made() const { return m_made; }

Q_SIGNALS:
    void finished(corbelia::DocumentConverter::Outcome outcome);

private:
    enum class State { idle, checking, converting, done };
    void launch();
    void ran(QProcess* process, int code, bool normal);
    void finish(Outcome outcome);

    Job m_job;
    State m_state = State::idle;
    QPointer<QProcess> m_process;
    QTimer m_limit;
    bool m_restarted = false;
    QString m_made;
};

} // namespace corbelia
