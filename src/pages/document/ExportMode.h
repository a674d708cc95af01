#pragma once

#include <QStringList>
#include <optional>

namespace corbelia {

// The "--export FILE FORMAT" mode: prints a page document file as HTML,
// Markdown or a word count. None when the arguments hold no "--export";
// otherwise the exit status, after one line on standard error on failure.
std::optional<int> runExportMode(const QStringList& arguments);

} // namespace corbelia
