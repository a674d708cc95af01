// The drawing toolbar's controls as assistive technology meets them: one
// button for each, named by its label, checked while it is the tool in hand.
#include "sketch/SketchBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLineEdit>
#include <QPointer>

namespace corbelia {

namespace {

class BarAccess;

class ControlAccess : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ControlAccess(BarAccess* bar, QString id)
        : m_bar(bar)
        , m_id(std::move(id))
    {
    }
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const std::optional<SketchBar::Control> c = control();
        if (!c) return {};
        if (kind == QAccessible::Name) return c->label;
        if (kind == QAccessible::Value) return c->value;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    // A slider is one element that reads its value and steps by a twentieth.
    bool isSlider() const { return m_id.startsWith(u"slider:"); }
    QAccessible::Role role() const override { return isSlider() ? QAccessible::Slider : QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const std::optional<SketchBar::Control> c = control();
        if (!c) {
            s.invisible = true;
            return s;
        }
        s.disabled = !c->enabled;
        s.focusable = c->enabled;
        // Pens, the eraser and the text tool are held or not.
        const bool holds = Ink::penID(c->id) || c->id == u"eraser" || c->id == u"text" || c->id.startsWith(u"swatch:");
        s.checkable = holds;
        s.checked = holds && c->active;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (isSlider()) return {increaseAction(), decreaseAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QString& id() const { return m_id; }
    std::optional<SketchBar::Control> control() const;

private:
    BarAccess* m_bar;
    QString m_id;
};

class BarAccess : public QAccessibleWidget {
public:
    explicit BarAccess(SketchBar* bar)
        : QAccessibleWidget(bar, QAccessible::ToolBar, QStringLiteral("Drawing tools"))
    {
    }
    ~BarAccess() override
    {
        for (ControlAccess* control : std::as_const(m_controls))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(control));
    }
    SketchBar* bar() const { return static_cast<SketchBar*>(widget()); }

    // The painted controls, then the hex field while it shows.
    int childCount() const override { return int(bar()->controls().size()) + (field() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<SketchBar::Control> all = bar()->controls();
        if (index == all.size() && field()) return QAccessible::queryAccessibleInterface(field());
        if (index < 0 || index >= all.size()) return nullptr;
        return controlFor(all[index].id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<SketchBar::Control> all = bar()->controls();
        for (int i = 0; i < all.size(); ++i)
            if (m_controls.value(all[i].id) == child) return i;
        if (child && field() && child->object() == field()) return int(all.size());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = bar()->mapFromGlobal(QPoint(x, y));
        if (QWidget* hex = field(); hex && hex->geometry().contains(at)) return QAccessible::queryAccessibleInterface(hex);
        for (const SketchBar::Control& c : bar()->controls())
            if (c.box.contains(at)) return controlFor(c.id);
        return nullptr;
    }

private:
    QWidget* field() const
    {
        QWidget* hex = bar()->hexField();
        return hex && !hex->isHidden() ? hex : nullptr;
    }
    // One interface per control, kept as long as the bar's.
    ControlAccess* controlFor(const QString& id) const
    {
        if (ControlAccess* kept = m_controls.value(id)) return kept;
        auto* made = new ControlAccess(const_cast<BarAccess*>(this), id);
        QAccessible::registerAccessibleInterface(made);
        m_controls.insert(id, made);
        return made;
    }
    mutable QHash<QString, ControlAccess*> m_controls;
};

bool ControlAccess::isValid() const
{
    return m_bar->isValid();
}

QWindow* ControlAccess::window() const
{
    return m_bar->window();
}

QAccessibleInterface* ControlAccess::parent() const
{
    return m_bar;
}

std::optional<SketchBar::Control> ControlAccess::control() const
{
    if (!m_bar->isValid()) return std::nullopt;
    for (const SketchBar::Control& c : m_bar->bar()->controls())
        if (c.id == m_id) return c;
    return std::nullopt;
}

QRect ControlAccess::rect() const
{
    const std::optional<SketchBar::Control> c = control();
    if (!c) return {};
    return QRect(m_bar->bar()->mapToGlobal(c->box.topLeft().toPoint()), c->box.size().toSize());
}

void ControlAccess::doAction(const QString& name)
{
    if (!m_bar->isValid()) return;
    if (isSlider()) {
        if (name == increaseAction()) m_bar->bar()->adjust(m_id, 0.05);
        if (name == decreaseAction()) m_bar->bar()->adjust(m_id, -0.05);
        return;
    }
    if (name == pressAction()) m_bar->bar()->activate(m_id);
}

QAccessibleInterface* barFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("corbelia::SketchBar") && object && object->isWidgetType())
        return new BarAccess(static_cast<SketchBar*>(object));
    return nullptr;
}

} // namespace

void SketchBar::offerAccess()
{
    static const bool installed = [] {
        QAccessible::installFactory(barFactory);
        return true;
    }();
    (void)installed;
}

} // namespace corbelia
