/*
 * Finds the object for an edit command by slot name, first from the focus widget upwards, then at
 * the window's paste responder; nothing is cached, so each call follows the focus of that moment.
 */
#include "app/EditChain.h"

#include "canvas/model/CanvasPasteResponder.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace corbelia::EditChain {

namespace {

bool hasSlot(const QObject& object, const QByteArray& slot)
{
    // "paste" is looked up as "paste()", so a slot counts only if it can be called without
    // arguments; inherited ones count too.
    return object.metaObject()->indexOfMethod(QMetaObject::normalizedSignature(slot + "()")) >= 0;
}

QWidget* chainWidget(const QByteArray& slot)
{
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (hasSlot(*widget, slot)) return widget;
    return nullptr;
}

CanvasPasteResponder* responder()
{
    const QWidget* focused = QApplication::focusWidget();
    const QWidget* window = focused ? focused->window() : QApplication::activeWindow();
    if (!window && WindowServices::mainWindow()) window = WindowServices::mainWindow()->window();
    return CanvasPasteResponder::of(window);
}

} // namespace

QObject* target(const QByteArray& slot)
{
    if (QWidget* widget = chainWidget(slot)) return widget;
    CanvasPasteResponder* last = responder();
    return last && hasSlot(*last, slot) ? last : nullptr;
}

bool perform(const QByteArray& slot)
{
    QObject* object = target(slot);
    return object && QMetaObject::invokeMethod(object, slot.constData());
}

bool enabled(const QByteArray& slot)
{
    // A widget that has the slot counts as enabled whatever its state; only the responder is asked
    // whether the command applies.
    if (chainWidget(slot)) return true;
    const CanvasPasteResponder* last = responder();
    return last && last->validates(slot);
}

} // namespace corbelia::EditChain
