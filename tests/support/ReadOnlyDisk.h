#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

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

} // namespace corbelia::test
