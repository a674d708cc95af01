/*
 * Hides and detaches a widget before its deferred deletion; null is ignored.
 */
#include "interface/Retire.h"

#include <QWidget>

namespace corbelia {

void retire(QWidget* widget)
{
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace corbelia
