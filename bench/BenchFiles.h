#pragma once

// The temporary folder of a benchmark program and the files it writes there
// once, for the runs beside their peers to read.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace corbelia::bench {

inline QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes `bytes` as `name` in the folder and gives the file's path.
inline QString writtenFile(const QString& name, const QByteArray& bytes)
{
    const QString made = folder().filePath(name);
    QFile file(made);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return made;
}

} // namespace corbelia::bench
