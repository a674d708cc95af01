#pragma once

#include "library/ChildLists.h"
#include "library/LibrarySnapshot.h"
#include "library/RowDecoder.h"

#include <vector>

namespace corbelia {

// Joins the decoded rows of a load into the snapshot, in the statement's
// order: straight into the map, and with them the child lists and the lock
// files and edit copies the launch passes look for. A parent's group is
// found by the number its decoder gave the parent's text, so no parent id
// is hashed for every row. Not shared between threads.
class SnapshotBuilder {
public:
    // `decoders`: how many decoders the rows may come from.
    SnapshotBuilder(LibrarySnapshot& snapshot, qsizetype expected, size_t decoders);

    // Moves the nodes out of `rows`.
    void take(RowDecoder::Rows& rows);
    void finish();

private:
    LibrarySnapshot& m_snapshot;
    ChildLists m_lists;
    // By decoder, then by the number of a shared text: 0 for none yet, else
    // 1 + the group.
    std::vector<std::vector<size_t>> m_groupOfParent;
    size_t m_topGroup = 0; // likewise
    bool m_repeatedID = false;
};

} // namespace corbelia
