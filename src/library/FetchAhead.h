#pragma once

namespace corbelia {

// A pass over every item of a large model reads items that lie scattered in
// memory, so each one costs a wait for memory rather than work. This walk
// asks the processor for later items while it visits the present one, in two
// steps: `far(it)` `distance * 2` items on, for what the iterator alone
// locates (the item's own fields), and `near(it)` `distance` items on, for
// what those fields point to (their texts' storage), since by then the item
// has arrived. Both only hint (use fetch()); `visit(it)` does the work, in
// the container's order. Iterator is any forward iterator.
template <int distance = 8, typename Iterator, typename Far, typename Near, typename Visit>
void walkFetchingAhead(Iterator begin, Iterator end, Far far, Near near, Visit visit)
{
    Iterator farIt = begin;
    Iterator nearIt = begin;
    int lead = 0;
    for (; farIt != end && lead < 2 * distance; ++farIt, ++lead) {
        far(farIt);
        if (lead >= distance) {
            near(nearIt);
            ++nearIt;
        }
    }
    for (Iterator it = begin; it != end; ++it) {
        if (farIt != end) {
            far(farIt);
            ++farIt;
        }
        if (nearIt != end) {
            near(nearIt);
            ++nearIt;
        }
        visit(it);
    }
}

// A hint that `address` will be read soon; never faults.
inline void fetch(const void* address)
{
    __builtin_prefetch(address, 0, 3);
}

} // namespace corbelia
