#include "search/EmbeddingRuntime.h"

namespace corbelia {

bool isServerBuildHost()
{
    // The configured server build is the macOS arm64 one; none runs here.
    return false;
}

bool embeddingRuntimeInstalled()
{
    return false;
}

std::optional<int> embeddingServerPort()
{
    return std::nullopt;
}

void touchEmbeddingServer() {}

std::optional<std::vector<float>> queryEmbedding(const QString&)
{
    return std::nullopt;
}

} // namespace corbelia
