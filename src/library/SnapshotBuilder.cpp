/*
 * Moves decoded rows into the snapshot's nodes, chunk by chunk, and gathers child lists beside
 * them; finish() comes after the last take(), since building consumes the lists.
 */
#include "library/SnapshotBuilder.h"

namespace corbelia {

SnapshotBuilder::SnapshotBuilder(LibrarySnapshot& snapshot, qsizetype expected, size_t decoders)
    : m_snapshot(snapshot), m_groupOfParent(decoders)
{
    m_snapshot.nodes.reserve(expected);
}

void SnapshotBuilder::take(RowDecoder::Rows& rows)
{
    QHash<QString, Node>& nodes = m_snapshot.nodes;
    std::vector<size_t>& groupOfParent = m_groupOfParent[rows.decoder];
    for (RowDecoder::Row& row : rows.rows) {
        const qsizetype before = nodes.size();
        Node& n = *nodes.emplace(row.node.id, std::move(row.node));
        // Emplacing an id already present replaces its node and leaves the size unchanged.
        m_repeatedID = m_repeatedID || nodes.size() == before;
        if (row.lockFile) m_snapshot.lockFiles.push_back(n.id);
        if (row.editCopy) m_snapshot.editCopies.insert(n.id);
        if (n.deletedAt || m_repeatedID) continue;
        size_t* group = &m_topGroup;
        if (row.parent) {
            if (row.parent > groupOfParent.size()) groupOfParent.resize(row.parent, 0);
            group = &groupOfParent[row.parent - 1];
        }
        // Slots hold the group's number plus one, as 0 means not asked yet: row.parent 3 uses slot
        // 2, and group 0 is stored there as 1.
        if (*group == 0) *group = 1 + m_lists.group(n.parentID ? *n.parentID : QString());
        m_lists.add(*group - 1, n.id, n.position);
    }
}

void SnapshotBuilder::finish()
{
    // A repeated id replaced the node its first row made, and with it the
    // position that row's entry reads.
    if (!m_repeatedID) m_snapshot.children = std::move(m_lists).build();
}

} // namespace corbelia
