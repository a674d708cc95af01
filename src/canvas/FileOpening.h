#pragma once

#include "library/Node.h"
#include "library/Provided.h"

#include <QString>
#include <optional>

namespace corbelia {

// How the canvas model has a file shown over the canvas, and taken away when
// a folder, page or website takes its place. The file viewer provides it;
// without a provider files simply do not open. Main thread only.
class FileOpening {
public:
    virtual ~FileOpening() = default;
    virtual void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
                          bool ringsPage) = 0;
    virtual void closeFile() = 0;

    static FileOpening* current() { return Provided<FileOpening>::get(); }
};

} // namespace corbelia
