#pragma once

// What /proc tells of a running process and the processes below it: the
// hostile-file checks read a program's peak memory and the helpers it left.
#include "support/TestSupport.h"

#include <QDir>
#include <map>
#include <set>
#include <vector>

namespace corbelia::test {

// A field of /proc/PID/status in kB ("VmHWM" is the peak resident size).
inline qint64 statusKB(qint64 pid, const char* field)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(QByteArray(field) + ':')) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Every process below `root`, read from /proc: the children of children too.
inline std::set<qint64> descendants(qint64 root)
{
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z") children.insert({fields[1].toLongLong(), pid});
    }
    std::set<qint64> found;
    std::vector<qint64> pending{root};
    while (!pending.empty()) {
        const qint64 next = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(next); it != end; ++it)
            if (found.insert(it->second).second) pending.push_back(it->second);
    }
    return found;
}

inline bool alive(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.mid(close + 2, 1) != "Z";
}

} // namespace corbelia::test
