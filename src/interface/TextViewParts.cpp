/*
 * Tells whether a widget accepts typing, trying a line edit before the two text views.
 */
#include "interface/TextViewParts.h"

#include <QLineEdit>

namespace corbelia {

bool isEditableText(const QWidget* widget)
{
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    // valid() must come first, as readOnly() dereferences a null view otherwise.
    const TextViewParts parts(widget);
    return parts.valid() && !parts.readOnly();
}

} // namespace corbelia
