#pragma once

#include <QtGlobal>
#include <utility>
#include <vector>

class QTextDocument;

namespace corbelia {

// The depths of page paragraphs as one indent or outdent changes them: the
// paragraphs a change names, with the deeper ones under them carried along.
namespace PageDepths {

struct Change {
    int start = 0;
    int length = 0;
    qint64 depth = 0;
    bool operator==(const Change&) const = default;
};

// The paragraphs [start, start + length) meet, with the deeper ones that
// follow the last of them: (location, length).
std::pair<int, int> groupRange(const QTextDocument* document, int start, int length);
// The new depths (0 to 6) when the paragraphs [start, start + length) move
// `delta` levels; their children follow, and paragraphs that cannot indent
// stay where they are.
std::vector<Change> changes(const QTextDocument* document, int start, int length, int delta);

} // namespace PageDepths

} // namespace corbelia
