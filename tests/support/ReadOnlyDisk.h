#pragma once

#include <QProcess>
#include <QStringList>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

namespace corbelia::test {

// A program and its first arguments that start a program with `folder` on
// a read-only disk, given its path and arguments after them: a mount
// namespace of its own, where the folder is mounted read-only over itself,
// as a disk Debian remounted read-only after an error is.
inline QStringList onReadOnlyDisk(const QString& folder)
{
    return {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\""), folder};
}

// Whether this machine lets a test make such a disk (user and mount
// namespaces allowed).
inline bool readOnlyDisksCanBeMade()
{
    QTemporaryDir folder;
    QProcess probe;
    const QStringList command = onReadOnlyDisk(folder.path()) +
                                QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("! touch \"$0/x\""),
                                            folder.path()};
    probe.start(command.front(), command.mid(1));
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// A small ext4 disk on a loop device that turns read-only on its first
// error, as Debian mounts its disks (errors=remount-ro), and can be told to
// meet one: connections already open then have their writes refused with
// EROFS, not at open. Needs root and loop devices; `made()` says whether
// this machine gave them.
class ErrorProneDisk {
public:
    ErrorProneDisk()
    {
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/dev/loop-control")) ||
            QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4")).isEmpty() || !m_dir.isValid())
            return;
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        {
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * 1024 * 1024)) return;
        }
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), image})) return;
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image});
        if (!losetup.waitForFinished(30000) || losetup.exitCode() != 0) return;
        m_device = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
    }
    ~ErrorProneDisk()
    {
        if (!m_device.isEmpty()) run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
    }
    ErrorProneDisk(const ErrorProneDisk&) = delete;
    ErrorProneDisk& operator=(const ErrorProneDisk&) = delete;

    bool made() const { return !m_device.isEmpty(); }
    const QString& device() const { return m_device; }

    // A program and its first arguments that start a program with what
    // `folder` holds copied onto this disk and the disk mounted over the
    // folder, in a mount namespace of its own, given its path and arguments.
    QStringList holding(const QString& folder) const
    {
        return {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("mount -o errors=remount-ro \"$1\" \"$2\" && cp -a \"$0\"/. \"$2\"/ && "
                               "mount --bind \"$2\" \"$0\" && shift 2 && exec \"$@\""),
                folder, m_device, m_dir.path()};
    }

    // Makes the disk meet an error now: the system remounts it read-only.
    bool fail() const
    {
        QFile trigger(QStringLiteral("/sys/fs/ext4/") + QFileInfo(m_device).fileName() +
                      QStringLiteral("/trigger_fs_error"));
        return trigger.open(QIODevice::WriteOnly) && trigger.write("test\n") > 0;
    }

private:
    static bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_device;
};

} // namespace corbelia::test
