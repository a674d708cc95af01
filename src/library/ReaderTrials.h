#pragma once

#include <QString>
#include <optional>
#include <sys/stat.h>

namespace corbelia {

// A file that a reader of outside data works on in the background (drawing
// its thumbnail, taking its text for the index) is marked on disk for as
// long as the read lasts. A mark that outlives its process means that the
// read ended the process, so the next launch takes such marks as suspects:
// background readers leave those files alone until they change, and a
// library holding a file that kills its reader still opens and stays open.
// Opening the file in a viewer is the person's own choice and is not kept
// from them.
//
// Marks live in one folder of the user's cache, a file per read named by the
// process (its id and start time) and a counter; suspects in one file there,
// with the size and modification time the file had. The window's process and
// the tool server beside it both mark; only a launch of the window takes
// marks, and never those of a process still running. No instances; any
// thread.
class ReaderTrials {
public:
    // Held for the length of one read; removes its mark when it ends.
    class Trial {
    public:
        Trial(Trial&& other) noexcept;
        Trial& operator=(Trial&&) = delete;
        Trial(const Trial&) = delete;
        ~Trial();

    private:
        friend class ReaderTrials;
        explicit Trial(QByteArray mark) : m_mark(std::move(mark)) {}
        QByteArray m_mark;
    };

    // None when `path` ended a reader before and has not changed since: the
    // caller then treats it as a file it could not read. A mark that cannot
    // be written does not stop the read.
    static std::optional<Trial> begin(const QString& path);
    // The same for a file whose status the caller has just read.
    static std::optional<Trial> begin(const QString& path, const struct stat& status);
    // Marks a read the person asked for (the viewer they opened), which goes
    // ahead even for a suspect: should it end the process, the file becomes
    // one, and the background readers leave it alone.
    static Trial mark(const QString& path);

    // Turns the marks of processes that are gone into suspects, keeps the
    // suspects whose files are unchanged and returns the paths it took.
    static QStringList takeLeftovers();

    // Takes `path` as a suspect now, as it is: a reader that worked on it
    // apart from this process (a child of ours) ended before it was done.
    static void suspect(const QString& path);

    // Removes this process's own marks: it is ending on its own, so a read
    // still under way did not end it.
    static void forgetOwn();

    static bool isSuspect(const QString& path);
    static QString folder();

    // This process as the marks name it: its id and start time, joined by
    // "-", which tell it from a later process given the same id.
    static QByteArray processName();
    // Whether the process of such a name still runs.
    static bool isRunning(QStringView pid, QStringView start);

private:
    // With the file's facts from `status`, or looked up when there is none.
    static Trial markWith(const QString& path, const struct stat* status);
};

} // namespace corbelia
