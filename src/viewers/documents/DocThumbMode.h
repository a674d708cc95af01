#pragma once

#include <QStringList>
#include <optional>

namespace corbelia {

// The "--doc-thumb DOCUMENT OUT.jpg" mode: makes the document's thumbnail
// and writes it as JPEG (as PNG when OUT ends in ".png"), printing
// "wrote OUT.jpg" or "no thumbnail". None when the arguments hold no
// "--doc-thumb" with two values after it; otherwise the exit status, 0 on
// success and 1 otherwise.
std::optional<int> runDocThumbMode(const QStringList& arguments);

} // namespace corbelia
