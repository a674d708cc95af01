#pragma once

#include "support/AppProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace corbelia::test {

// Puts the script that stands in for Claude Code where the runner looks
// first, with no login shell to ask; false when it could not be copied.
inline bool installFakeClaude(AppProcess& app, const QString& script)
{
    const QString tool = app.home() + QStringLiteral("/.local/bin/claude");
    if (!QDir().mkpath(QFileInfo(tool).path()) || !QFile::copy(script, tool)) return false;
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    app.setEnvironment(QStringLiteral("SHELL"), QStringLiteral("/bin/true"));
    return true;
}

} // namespace corbelia::test
