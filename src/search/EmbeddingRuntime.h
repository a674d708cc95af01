#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// What the embedder asks of the local embedding server, which the workspace
// index runs. The server's download and life cycle are not built yet, so
// these say that it is not installed and give no port and no vectors.
// Any thread.

// Whether the configured server build can run on this machine.
bool isServerBuildHost();
// Whether the model file and the server program are installed.
bool embeddingRuntimeInstalled();
// The port of the running server, starting it when needed; none when none runs.
std::optional<int> embeddingServerPort();
// Notes that the server was used now.
void touchEmbeddingServer();
// The vector of a search query from the server; none when it cannot be used.
std::optional<std::vector<float>> queryEmbedding(const QString& query);

} // namespace corbelia
