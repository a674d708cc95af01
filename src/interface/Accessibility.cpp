#include "interface/Accessibility.h"

#include "interface/MenuLayer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace corbelia {

namespace {

const char* const kHidden = "corbeliaHiddenFromAccessibility";

class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* factory(const QString& key, QObject* object)
{
    if (!object || !object->isWidgetType()) return nullptr;
    if (object->property(kHidden).toBool()) return new HiddenAccessible(static_cast<QWidget*>(object));
    if (key == QLatin1String("corbelia::MenuPanel"))
        if (auto* panel = qobject_cast<MenuPanel*>(object)) return menuPanelAccessible(panel);
    return nullptr;
}

} // namespace

void Accessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void Accessibility::hide(QWidget* widget)
{
    install();
    widget->setProperty(kHidden, true);
}

} // namespace corbelia
