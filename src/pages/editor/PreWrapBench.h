#pragma once

#include <QStringList>
#include <optional>

namespace corbelia {

// The "--prewrap-bench" timing mode ("--plain" switches the cells'
// pre-wrapping off): lays out an offscreen page of 1,500 words and prints
// "first layout" and three "keystroke N" lines, each with its time in
// milliseconds. None when the arguments hold no "--prewrap-bench".
std::optional<int> runPrewrapBench(const QStringList& arguments);

} // namespace corbelia
