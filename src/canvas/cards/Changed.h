#pragma once

namespace corbelia {

// Assigns `value` when it differs from `field`; tells whether it did. The
// observed fields of the canvas notify only on a real change.
template <typename T>
bool assignChanged(T& field, const T& value)
{
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace corbelia
