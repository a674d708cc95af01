#pragma once

#include <QProcess>
#include <QString>
#include <chrono>

namespace corbelia {

// A program that reads a file of unknown origin (the outside document
// converter, LibreOffice headless; our own thumbnail drawer) run the way
// such a file asks: in a process group of its own, so that the helper
// processes it starts end with it; under an address-space limit and a watch
// of its resident memory, so that a file that makes it grow cannot take the
// machine's memory; with its
// temporary files in a folder of ours rather than the system's shared one;
// and so that it is killed when the thread that started it ends, however
// the application ends (which reaches only the program started, not the
// children it starts: start the converter itself, not a launcher). Every
// group still running is ended when the application quits.
namespace ConverterProcess {

// The converter's address space, past which its allocations fail.
constexpr qint64 memoryLimit = 4LL * 1024 * 1024 * 1024;
// The resident memory of the converter's whole group, which the group is
// ended before it passes (by how fast it grows): its end is told as a failed
// conversion.
constexpr qint64 residentLimit = 1LL * 1024 * 1024 * 1024;

// Sets up `process` (before it starts) to run in its own group under the
// address-space limit `limit` and the resident limit `resident` (each none
// when 0), with TMPDIR and its kin pointing into `temporary`, which is made
// when missing. Standard output and error go nowhere.
void prepare(QProcess& process, const QString& temporary, qint64 limit = memoryLimit,
             qint64 resident = residentLimit);

// Removes the office program's one-instance pipes of this user that no
// process listens on any more, left when the whole application was killed
// mid-conversion; one a live process holds is never touched. Run by the
// office converter before it starts, the only program that leaves them.
void removeDeadPipes();

// Ends the whole group of a started process at once (SIGKILL), without
// waiting for it; nothing when it is not running. The process object still
// reports its end as usual.
void end(QProcess& process);

// Ends every group still running (SIGKILL), without waiting. Run at the
// application's end, and by whatever ends the process before that.
void endAll();

// One look of the resident watch at a group, which comes a tenth of a
// second after the last or, near the limit, a hundredth.
struct ResidentLook {
    qint64 resident = 0; // the group's, in bytes
    qint64 limit = 0;
    double growth = 0;  // since the last look, in bytes a millisecond
    double fastest = 0; // the fastest growth seen, in bytes a millisecond
    std::chrono::milliseconds gap{100};     // how long this look took to come
    std::chrono::milliseconds closeGap{10}; // how long the last close look took to come
};
enum class ResidentVerdict { runsOn, lookClosely, end };
// What the watch does with the group after the look.
ResidentVerdict judgeResident(const ResidentLook& look);

// How many converter groups are running now (for tests).
int running();

} // namespace ConverterProcess

} // namespace corbelia
