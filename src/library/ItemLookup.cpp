/*
 * Answers questions about nodes, the space and the Trash by passing them to a weakly held library,
 * with empty answers once it is gone.
 */
#include "library/ItemLookup.h"

#include "library/Library.h"

namespace corbelia {

ItemLookup::~ItemLookup() = default;

const ItemLookup& ItemLookup::none()
{
    // Made without a library, so each question gets the empty answer.
    static const LibraryItems nothing;
    return nothing;
}

LibraryItems::LibraryItems(const Library* library)
    : m_library(library)
{
}

const Library* LibraryItems::library() const
{
    return m_library.data();
}

std::optional<Node> LibraryItems::node(const QString& id) const
{
    return m_library ? m_library->node(id) : std::nullopt;
}

std::optional<Space> LibraryItems::space() const
{
    return m_library ? m_library->space() : std::nullopt;
}

bool LibraryItems::isTrashed(const QString& id) const
{
    return m_library && m_library->isTrashed(id);
}

} // namespace corbelia
