// The drawing toolbar's controls as assistive technology meets them: one
// element for each, named by its label; a tool or colour is checked while
// it is the one in hand.
#include "sketch/SketchBar.h"

#include "interface/Accessibility.h"
#include "interface/FocusHeardAs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <optional>

namespace corbelia {

namespace {

class BarAccess;

// Pens, the eraser, the text tool and the swatches are held or not.
bool holds(const QString& id)
{
    return Ink::penID(id) || id == u"eraser" || id == u"text" || id.startsWith(u"swatch:");
}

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
    // The text tool turns on and off; a pen, the eraser and a swatch are
    // one choice of several, which pressing again keeps.
    bool toggles() const { return m_id == u"text"; }
    bool chosen() const { return Ink::penID(m_id) || m_id == u"eraser" || m_id.startsWith(u"swatch:"); }
    QAccessible::Role role() const override
    {
        if (isSlider()) return QAccessible::Slider;
        if (toggles()) return Accessibility::toggleRole();
        return chosen() ? QAccessible::RadioButton : QAccessible::Button;
    }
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
        s.focused = lit();
        s.checkable = holds(c->id);
        s.checked = s.checkable && c->active;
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
    // Whether the keyboard is on this control.
    bool lit() const;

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
    QAccessibleInterface* focusChild() const override
    {
        const QString lit = bar()->keyLit();
        return lit.isEmpty() ? nullptr : controlFor(lit);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The keyboard is on one of its controls, not on the bar.
        if (!bar()->keyLit().isEmpty()) s.focused = false;
        return s;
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

bool ControlAccess::lit() const
{
    return m_bar->isValid() && m_bar->bar()->keyLit() == m_id;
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

QStringList SketchBar::keyStops() const
{
    QStringList stops;
    for (const Control& c : controls())
        if (c.enabled) stops.append(c.id);
    return stops;
}

void SketchBar::lightByKey(const QString& id)
{
    m_keyLit = id;
    update();
    if (!hasFocus() || !QAccessible::isActive()) return;
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(this);
    if (!bar) return;
    const QList<Control> all = controls();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            if (QAccessibleInterface* control = bar->child(i)) {
                QAccessibleEvent focus(control, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
}

QString SketchBar::penInHand() const
{
    QStringList pensShown{QStringLiteral("eraser")};
    for (Ink::PenID pen : pens()) pensShown.append(Ink::rawValue(pen));
    for (const Control& c : controls())
        if (c.active && pensShown.contains(c.id)) return c.id;
    return {};
}

void SketchBar::tellHeldChanges()
{
    QHash<QString, bool> held;
    const QList<Control> all = controls();
    for (const Control& c : all)
        if (holds(c.id)) held.insert(c.id, c.active);
    // However the tool changed (a key, a click, a reader's press, a shortcut),
    // a reader hears the tool taken up and the one put down, once each;
    // pressing the tool already in hand tells nothing.
    QAccessibleInterface* bar = QAccessible::isActive() ? QAccessible::queryAccessibleInterface(this) : nullptr;
    for (int i = 0; bar && i < all.size(); ++i) {
        const auto was = m_heldTold.constFind(all[i].id);
        if (was == m_heldTold.cend() || *was == held.value(all[i].id)) continue;
        if (QAccessibleInterface* control = bar->child(i)) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent state(control, changed);
            QAccessible::updateAccessibility(&state);
        }
    }
    m_heldTold = held;
}

void SketchBar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const QStringList stops = keyStops();
    if (stops.isEmpty()) return;
    // In by Tab at the first control, by Shift+Tab at the last; back from
    // elsewhere on the one it was on, and given the keyboard afresh (as
    // drawing starts) on the pen in hand.
    const QString pen = penInHand();
    QString lit = event->reason() == Qt::BacktabFocusReason ? stops.last()
                  : event->reason() == Qt::TabFocusReason   ? stops.first()
                  : stops.contains(m_keyLit)                ? m_keyLit
                  : stops.contains(pen)                     ? pen
                                                            : stops.first();
    // A reader hears the control, not the bar and then the control.
    QPointer<SketchBar> self(this);
    m_keyLit = lit;
    update();
    FocusHeardAs::part(this, [self, lit] {
        if (self && self->hasFocus() && self->m_keyLit == lit) self->lightByKey(lit);
    });
}

void SketchBar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool SketchBar::focusNextPrevChild(bool next)
{
    if (!hasFocus()) return QWidget::focusNextPrevChild(next);
    const QStringList stops = keyStops();
    const int at = int(stops.indexOf(m_keyLit));
    const int to = at < 0 ? (next ? 0 : int(stops.size()) - 1) : at + (next ? 1 : -1);
    if (to >= 0 && to < stops.size()) {
        lightByKey(stops[to]);
        return true;
    }
    // Past either end the keyboard leaves the bar.
    return QWidget::focusNextPrevChild(next);
}

void SketchBar::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods != Qt::NoModifier || m_keyLit.isEmpty()) return QWidget::keyPressEvent(event);
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A held key presses once.
        if (!event->isAutoRepeat() && keyStops().contains(m_keyLit)) {
            activate(m_keyLit);
            // The press may change the panel: the keyboard stays with the
            // control when it is still there, else on the first.
            const QStringList stops = keyStops();
            if (!stops.isEmpty() && !stops.contains(m_keyLit)) lightByKey(stops.first());
        }
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Up;
        if (m_keyLit.startsWith(u"slider:")) {
            adjust(m_keyLit, forward ? 0.05 : -0.05);
            return;
        }
        const QStringList stops = keyStops();
        const int at = int(stops.indexOf(m_keyLit));
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const int to = std::clamp(at + (forward ? 1 : -1), 0, int(stops.size()) - 1);
            if (to != at) lightByKey(stops[to]);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void SketchBar::offerAccess()
{
    static const bool installed = [] {
        QAccessible::installFactory(barFactory);
        return true;
    }();
    (void)installed;
}

} // namespace corbelia
