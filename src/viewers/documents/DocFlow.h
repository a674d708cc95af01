#pragma once

#include "office/document/DocBlock.h"

#include <QString>
#include <utility>
#include <vector>

namespace corbelia {

// Turns a document's block list into rows: one per block, each with the
// vertical gap above it. Gaps never add up: the space between two blocks is
// the larger of what the upper one wants after itself and what the lower one
// wants before itself. Pure; any thread.
namespace DocFlow {

struct Row {
    qint64 id = 0; // the block's position in the list: the row's identity
    DocBlock block;
    double gap = 0; // points at scale 1
    bool afterSection = false;
};

// The blocks are taken, not copied, when the caller gives them up.
std::vector<Row> rows(std::vector<DocBlock> blocks);
// The space a block wants before and after itself, points at scale 1.
std::pair<double, double> spacing(const DocBlock& block);
// The key under which heading texts are compared when an anchor is
// followed: lowercased, white space collapsed, leading outline numbers gone.
QString headingKey(const QString& text);

// The sheet's measures for a view `width` screen points wide at scale `s`,
// in points at scale 1: the card's column, its side margin and the text
// width between the margins.
struct Sheet {
    double column = 0, margin = 0, text = 0;
    bool operator==(const Sheet&) const = default;
};
Sheet sheet(double width, double s);

} // namespace DocFlow

} // namespace corbelia
