/*
 * Turns a chunk of raw database rows into nodes, in the same order. Column numbers follow
 * RowChunk::nodesSelect, so a change to that statement must be made here too. Texts that tend to
 * repeat, such as space ids, icons and mime types, go through m_shared, while the others are built
 * anew for each row.
 */
#include "library/RowDecoder.h"

#include "library/Housekeeping.h"
#include "library/RowChunk.h"
#include "library/Upkeep.h"

#include <string_view>

namespace corbelia {

namespace {

NodeKind kindOf(std::string_view text)
{
    if (text == "folder") return NodeKind::folder;
    if (text == "page") return NodeKind::page;
    if (text == "link") return NodeKind::link;
    return NodeKind::file; // "file", and any text that is no kind
}

// A NULL colour arrives as empty bytes and is gray, as is a name that is not known. The first test
// spares the common case a QString.
NodeColor colorOf(std::string_view text)
{
    if (text == "gray" || text.empty()) return NodeColor::gray;
    return nodeColorFromText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .value_or(NodeColor::gray);
}

std::optional<int> optionalInt(const std::optional<qint64>& v)
{
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

} // namespace

void RowDecoder::decode(const RowChunk& rows, Rows& out)
{
    const double distantPast = Date::distantPast().seconds;
    out.decoder = m_number;
    out.rows.clear();
    out.rows.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& row = out.rows.emplace_back();
        Node& n = row.node;
        // Decoded before the id, because the kind decides whether the id is shared.
        n.kind = kindOf(rows.bytes(r, 3));
        // Only folder ids come back as parent ids; other ids are unique.
        n.id = n.kind == NodeKind::folder ? m_shared.share(rows.bytes(r, 0)) : rows.text(r, 0);
        n.spaceID = m_shared.share(rows.bytes(r, 1));
        if (!rows.isNull(r, 2)) {
            const size_t parent = m_shared.entry(rows.bytes(r, 2));
            // Stored one above the entry's index: entry 0 becomes 1, so a row with a parent never
            // gets 0.
            row.parent = static_cast<uint32_t>(parent + 1);
            n.parentID = m_shared.text(parent);
        }
        n.title = rows.text(r, 4);
        if (!rows.isNull(r, 5)) n.icon = m_shared.share(rows.bytes(r, 5));
        n.color = colorOf(rows.bytes(r, 6));
        n.x = rows.real(r, 7);
        n.y = rows.real(r, 8);
        n.position = rows.text(r, 9);
        n.path = rows.optionalText(r, 10);
        // A NULL date reads as the distant past, whereas a NULL deletion date leaves deletedAt
        // unset.
        n.createdAt = Date{rows.optionalReal(r, 11).value_or(distantPast)};
        n.updatedAt = Date{rows.optionalReal(r, 12).value_or(distantPast)};
        if (const std::optional<double> deleted = rows.optionalReal(r, 13)) n.deletedAt = Date{*deleted};
        if (!rows.isNull(r, 14)) n.mime = m_shared.share(rows.bytes(r, 14));
        n.byteSize = rows.optionalInteger(r, 15);
        n.width = optionalInt(rows.optionalInteger(r, 16));
        n.height = optionalInt(rows.optionalInteger(r, 17));
        n.url = rows.optionalText(r, 18);
        // Both checks take the node itself, so they come after its fields are filled.
        row.lockFile = Upkeep::isLockFile(n);
        row.editCopy = Housekeeping::isEditCopy(n);
    }
}

} // namespace corbelia
