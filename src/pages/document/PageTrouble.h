#pragma once

#include "library/PageSaving.h"

#include <QJsonObject>
#include <QString>

namespace corbelia {

// Why a stored page is shown read-only instead of being edited: its JSON
// does not read as a page (broken, of the wrong shape, nested past any real
// page), or it holds more than an editor can lay out without stalling the
// window. Either way the page opens empty and read-only with a sentence
// that says so, and its stored text is never written over. Pure; any
// thread.
enum class PageTrouble { none, unreadable, tooLarge };

namespace PageTroubles {

// Stored JSON past this many characters is not parsed at all.
constexpr qsizetype storedLimit = PageSaving::storedLimit;
// One paragraph's text past this is more than a line layout can take.
constexpr qsizetype paragraphLimit = 1'000'000;
// Nodes within nodes; real pages stay far below.
constexpr int depthLimit = 200;

// A stored JSON text parsed and measured, in that order, so that a page
// past the bounds costs a look at its size and structure only; the
// document is empty unless the trouble is none. An empty text is an empty
// page.
struct Read {
    PageTrouble trouble = PageTrouble::none;
    QJsonObject document;
};
Read read(const QString& json);
inline PageTrouble check(const QString& json) { return read(json).trouble; }

// The sentence shown above the empty page; empty for none.
QString sentence(PageTrouble trouble);

} // namespace PageTroubles

} // namespace corbelia
