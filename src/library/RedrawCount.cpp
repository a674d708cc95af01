/*
 * Stores the count and emits valueChanged only when it differs.
 */
#include "library/RedrawCount.h"

namespace corbelia {

void RedrawCount::setValue(int value)
{
    if (value == m_value) return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

} // namespace corbelia
