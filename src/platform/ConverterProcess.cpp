#include "platform/ConverterProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "platform/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace corbelia::ConverterProcess {

namespace {

// A C library lock, which tools that watch threads see: the quit's
// watchdog and the exit handlers end the groups on their own threads.
std::mutex groupsLock;

// Set on a process once it has been ended.
constexpr const char* endedKey = "corbeliaConverterEnded";

std::set<qint64>& groups()
{
    static std::set<qint64> running;
    return running;
}

// The office program's one-instance pipes are socket files in /tmp (it
// takes that folder whatever the environment says, /var/tmp when /tmp is
// not writable) which it removes only when it ends by itself.
bool isPipePath(const QByteArray& path)
{
    return (path.startsWith("/tmp/OSL_PIPE_") || path.startsWith("/var/tmp/OSL_PIPE_")) && !path.contains("/..");
}

// Every Unix socket of the machine's network as /proc/net/unix lists it:
// its inode and the path it is bound to (empty for none).
template <typename Visit>
void eachUnixSocket(Visit visit)
{
    QFile unix(QStringLiteral("/proc/net/unix"));
    if (!unix.open(QIODevice::ReadOnly)) return;
    unix.readLine();
    while (!unix.atEnd()) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = unix.readLine().simplified().split(' ');
        if (fields.size() >= 7) visit(fields.at(6), fields.size() >= 8 ? fields.at(7) : QByteArray());
    }
}

// Calls `visit` with the /proc folder of each process of the group.
template <typename Visit>
void eachMember(qint64 group, Visit visit)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(proc.filePath(entry) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.read(4096);
        // The group is the third field after the bracketed command name.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 3 || fields.at(2).toLongLong() != group) continue;
        visit(proc.filePath(entry));
    }
}

// The resident memory of the group's processes together, in bytes.
qint64 residentOf(qint64 group)
{
    static const qint64 page = ::sysconf(_SC_PAGESIZE);
    qint64 sum = 0;
    eachMember(group, [&](const QString& folder) {
        QFile statm(folder + QStringLiteral("/statm"));
        if (!statm.open(QIODevice::ReadOnly)) return;
        const QList<QByteArray> fields = statm.read(256).split(' ');
        if (fields.size() >= 2) sum += fields.at(1).toLongLong() * page;
    });
    return sum;
}

// The pipes the group's members hold.
std::vector<QByteArray> pipesOf(qint64 group)
{
    std::set<QByteArray> sockets;
    eachMember(group, [&](const QString& folder) {
        const QString fds = folder + QStringLiteral("/fd");
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray target = QFile::encodeName(QFile::symLinkTarget(fds + u'/' + fd).section(u'/', -1));
            if (target.startsWith("socket:[")) sockets.insert(target.mid(8).chopped(1));
        }
    });
    std::vector<QByteArray> pipes;
    if (sockets.empty()) return pipes;
    eachUnixSocket([&](const QByteArray& inode, const QByteArray& path) {
        if (sockets.count(inode) && isPipePath(path)) pipes.push_back(path);
    });
    return pipes;
}

// Whether a connection to the socket file at `path` is refused: no process
// listens on it any more.
bool refused(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return false;
    const bool isRefused =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno == ECONNREFUSED;
    ::close(socket);
    return isRefused;
}

} // namespace

// When the whole application is killed mid-conversion nothing of ours is
// left to remove its converter's pipe. A pipe is removed only when no socket
// is bound to its path any more and a connection to it is refused, and only
// the very socket file that was checked.
void removeDeadPipes()
{
    const uid_t user = ::getuid();
    const QString name = QStringLiteral("OSL_PIPE_%1_SingleOfficeIPC_*").arg(user);
    std::optional<std::set<QByteArray>> bound;
    for (const QString& folder : {QStringLiteral("/tmp/"), QStringLiteral("/var/tmp/")}) {
        const QStringList found = QDir(folder).entryList({name}, QDir::System | QDir::Files | QDir::Hidden);
        for (const QString& entry : found) {
            const QByteArray path = QFile::encodeName(folder + entry);
            struct stat before {};
            if (::lstat(path.constData(), &before) != 0 || !S_ISSOCK(before.st_mode) || before.st_uid != user)
                continue;
            if (!bound) {
                bound.emplace();
                eachUnixSocket([&](const QByteArray&, const QByteArray& at) {
                    if (isPipePath(at)) bound->insert(at);
                });
            }
            if (bound->count(path) || !refused(path)) continue;
            struct stat now {};
            if (::lstat(path.constData(), &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
                continue;
            ::unlink(path.constData());
        }
    }
}

namespace {

constexpr std::chrono::milliseconds lookEvery{100};
constexpr std::chrono::milliseconds lookClosely{10};

} // namespace

ResidentVerdict judgeResident(const ResidentLook& look)
{
    using std::chrono::milliseconds;
    if (look.resident > look.limit) return ResidentVerdict::end;
    // Whether it may come within a thirty-second of its limit before the
    // look after next. A look that comes late comes late because the
    // machine is busy, which keeps the group waiting as well: its fastest
    // growth is what it may do again over three times the wait asked for,
    // and the growth under way over three times the wait looks really take.
    // The fastest over the late wait would end, on a busy machine, a reader
    // that grew quickly only as it started, however far below its limit.
    const auto reaches = [&look](milliseconds asked, milliseconds real) {
        const double ahead = std::max(look.fastest * double(3 * asked.count()), look.growth * double(3 * real.count()));
        return double(look.resident) + ahead + double(look.limit) / 32 > double(look.limit);
    };
    if (!reaches(lookEvery, std::max(lookEvery, look.gap))) return ResidentVerdict::runsOn;
    // One that stays as it is under its limit runs on, however fast it grew
    // before.
    if (look.growth == 0 || !reaches(lookClosely, look.closeGap)) return ResidentVerdict::lookClosely;
    return ResidentVerdict::end;
}

namespace {

void endGroup(qint64 group)
{
    if (group <= 0) return;
    const std::vector<QByteArray> pipes = pipesOf(group);
    ::kill(-pid_t(group), SIGKILL);
    for (const QByteArray& pipe : pipes) ::unlink(pipe.constData());
}

// The groups under a resident limit, looked at by a thread of their own
// every tenth of a second, and more often once a group's growth would take
// it past its limit within two looks: the kernel's address-space limit
// cannot bound what is resident without also refusing a program that merely
// reserves much more than it uses, and a memory cgroup is not ours to make
// on every machine. A group is ended once its growth since the last look,
// kept up until past the next, would take it near the limit, so that it
// ends before it passes it. Left to the end of the process, so the
// thread never meets it destroyed.
struct ResidentWatch {
    struct Group {
        qint64 limit = 0;
        // The converter itself, which holds the group's id while it runs or
        // waits to be reaped; -1 where the kernel has no such handles.
        int leader = -1;
        qint64 resident = -1; // at the last look; -1 before the first
        std::chrono::steady_clock::time_point lookedAt;
        bool close = false; // the next look was asked for soon
        std::chrono::milliseconds closeGap{10}; // how long the last such look took to come
        double fastest = 0; // the fastest growth seen, in bytes a millisecond
    };
    std::mutex lock;
    std::map<qint64, Group> groups; // by group id
    bool looking = false;
};

ResidentWatch& residentWatch()
{
    static ResidentWatch* watch = new ResidentWatch;
    return *watch;
}

// Whether the converter that leads the group has not ended, so that the id
// is still its group's and no stranger's. Without a handle, the id is the
// group's as long as its leader is there and still leads it.
bool leaderRuns(qint64 group, int leader)
{
    if (leader >= 0) {
        pollfd ended{leader, POLLIN, 0};
        return ::poll(&ended, 1, 0) == 0;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(group));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.read(4096);
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() >= 3 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group;
}

void lookAtResidents()
{
    using namespace std::chrono;
    ResidentWatch& watch = residentWatch();
    milliseconds wait = lookEvery;
    for (;;) {
        std::this_thread::sleep_for(wait);
        std::vector<qint64> ids;
        {
            std::lock_guard hold(watch.lock);
            if (watch.groups.empty()) {
                watch.looking = false;
                return;
            }
            for (const auto& entry : watch.groups) ids.push_back(entry.first);
        }
        wait = lookEvery;
        for (const qint64 id : ids) {
            const qint64 resident = residentOf(id);
            const steady_clock::time_point now = steady_clock::now();
            // Held from the reading to the signal: a group ended and
            // unwatched meanwhile is never signalled.
            std::lock_guard hold(watch.lock);
            const auto found = watch.groups.find(id);
            if (found == watch.groups.end()) continue;
            ResidentWatch::Group& group = found->second;
            double perMillisecond = 0;
            // On a busy machine a look comes later than asked and its
            // reading takes longer: the next close look is taken to be as
            // far off as the last one was.
            milliseconds gap = lookEvery;
            if (group.resident >= 0 && now > group.lookedAt) {
                gap = duration_cast<milliseconds>(now - group.lookedAt);
                perMillisecond = double(std::max<qint64>(resident - group.resident, 0)) /
                                 double(duration_cast<microseconds>(now - group.lookedAt).count()) * 1000;
            }
            if (group.close) group.closeGap = std::max(lookClosely, gap);
            // A converter kept waiting grows slowly between two looks and
            // then at its own pace: the fastest growth seen is what it can do.
            group.fastest = std::max(group.fastest, perMillisecond);
            group.resident = resident;
            group.lookedAt = now;
            group.close = false;
            const ResidentVerdict verdict =
                judgeResident({resident, group.limit, perMillisecond, group.fastest, gap, group.closeGap});
            if (verdict == ResidentVerdict::runsOn) continue;
            if (verdict == ResidentVerdict::lookClosely) {
                wait = lookClosely;
                group.close = true;
                continue;
            }
            const int leader = group.leader;
            const qint64 limit = group.limit;
            const bool ours = leaderRuns(id, leader);
            watch.groups.erase(found);
            if (leader >= 0) ::close(leader);
            // A leader that ended is told on its own thread, which ends the
            // rest of its group.
            if (!ours) continue;
            log(QStringLiteral("converter: ended at %1 MB resident, near its limit of %2 MB")
                    .arg(resident >> 20)
                    .arg(limit >> 20));
            endGroup(id);
        }
    }
}

// Run while the converter that leads the group is our unreaped child.
void watchResident(qint64 group, qint64 limit)
{
    ResidentWatch& watch = residentWatch();
    const int leader = int(::syscall(SYS_pidfd_open, pid_t(group), 0));
    std::lock_guard hold(watch.lock);
    ResidentWatch::Group& watched = watch.groups[group];
    if (watched.leader >= 0) ::close(watched.leader);
    watched = ResidentWatch::Group{};
    watched.limit = limit;
    watched.leader = leader;
    if (watch.looking) return;
    watch.looking = true;
    std::thread(lookAtResidents).detach();
}

void unwatchResident(qint64 group)
{
    ResidentWatch& watch = residentWatch();
    std::lock_guard hold(watch.lock);
    const auto found = watch.groups.find(group);
    if (found == watch.groups.end()) return;
    if (found->second.leader >= 0) ::close(found->second.leader);
    watch.groups.erase(found);
}

void watchQuit()
{
    static const bool once = [] {
        // Made before the exit handler is registered, so that it is still
        // there when the handler runs.
        groups();
        qAddPostRoutine(endAll);
        std::atexit(endAll);
        return true;
    }();
    (void)once;
}

} // namespace

void endAll()
{
    const std::lock_guard<std::mutex> lock(groupsLock);
    for (qint64 group : groups())
        endGroup(group);
    groups().clear();
}

void prepare(QProcess& process, const QString& temporary, qint64 limit, qint64 resident)
{
    watchQuit();
    QDir().mkpath(temporary);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        environment.insert(QString::fromLatin1(name), temporary);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, limit] {
        // Only calls that are safe between fork and exec. The death signal
        // is kept across exec, so the program started dies with the thread
        // that started it; one whose parent is already gone ends at once.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (limit > 0) {
            const rlimit bound{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_AS, &bound);
        }
    });
    // The process forgets its id once it has ended; the group is the id.
    auto group = std::make_shared<qint64>(0);
    QObject::connect(&process, &QProcess::started, &process, [&process, group, resident] {
        *group = process.processId();
        // Ended before its start was told: whatever it started since goes too.
        if (process.property(endedKey).toBool()) {
            endGroup(*group);
            return;
        }
        const std::lock_guard<std::mutex> lock(groupsLock);
        groups().insert(*group);
        if (resident > 0) watchResident(*group, resident);
    });
    QObject::connect(&process, &QProcess::finished, &process, [group] {
        unwatchResident(*group);
        // The group may outlive its first process: helpers left behind go too.
        const std::lock_guard<std::mutex> lock(groupsLock);
        const auto found = groups().find(*group);
        if (found == groups().end())
            return;
        endGroup(*group);
        groups().erase(found);
    });
}

void end(QProcess& process)
{
    const qint64 group = process.processId();
    if (group <= 0)
        return;
    process.setProperty(endedKey, true);
    unwatchResident(group);
    const std::lock_guard<std::mutex> lock(groupsLock);
    const auto found = groups().find(group);
    if (found == groups().end()) {
        // Started, but not yet told so: it may still be on its way to its
        // own group, so the process itself is ended as well as any group it
        // made. It is our unreaped child, so its id is still its own.
        endGroup(group);
        ::kill(pid_t(group), SIGKILL);
        return;
    }
    // Every member ends at once, so the group's id is free from here on.
    endGroup(group);
    groups().erase(found);
}

int running()
{
    const std::lock_guard<std::mutex> lock(groupsLock);
    return int(groups().size());
}

} // namespace corbelia::ConverterProcess
