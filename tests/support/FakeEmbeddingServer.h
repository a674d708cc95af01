#pragma once

#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace corbelia::test {

// Puts the stand-in embedding server (tests/search/fixtures) and a model
// file where the application keeps smart search, so that it starts the
// server, embeds the library and searches by meaning; batches go one after
// another without a pause. `server` is the stand-in's path.
inline bool installFakeEmbeddingServer(AppProcess& app, const QString& server)
{
    const QString models = app.home() + QStringLiteral("/.local/share/Corbelia/models");
    QDir().mkpath(models + QStringLiteral("/llama-b11552"));
    if (!QFile::copy(server, models + QStringLiteral("/llama-b11552/llama-server"))) return false;
    app.setEnvironment(QStringLiteral("CORBELIA_FAST_INDEX"), QStringLiteral("1"));
    return writeFile(models + QStringLiteral("/embeddinggemma-2-UD-Q4_K_XL.gguf"), "GGUF");
}

} // namespace corbelia::test
