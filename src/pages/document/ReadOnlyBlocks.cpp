/*
 * Keeps one program-wide renderer, owned here and null until one is installed.
 */
#include "pages/document/ReadOnlyBlocks.h"

namespace corbelia {

namespace {

std::unique_ptr<ReadOnlyBlocks>& slot()
{
    static std::unique_ptr<ReadOnlyBlocks> renderer;
    return renderer;
}

} // namespace

const ReadOnlyBlocks* ReadOnlyBlocks::installed()
{
    return slot().get();
}

void ReadOnlyBlocks::install(std::unique_ptr<ReadOnlyBlocks> renderer)
{
    // Destroys the renderer held before, ending pointers installed() gave out.
    slot() = std::move(renderer);
}

} // namespace corbelia
