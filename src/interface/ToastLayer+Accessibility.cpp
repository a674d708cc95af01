#include "interface/Accessibility.h"
#include "interface/PaintedElementsAccessible.h"
#include "interface/ToastLayer.h"

#include <QWindow>

namespace corbelia {

namespace {

// The keys of the layer's own alerts, one for each announcement no toast
// carries, begin so.
const QString kSpokenPrefix = QStringLiteral("spoken:");

const Toasts::Toast* toastOf(const QString& id)
{
    for (const Toasts::Toast& t : Toasts::shared().items())
        if (t.id == id) return &t;
    return nullptr;
}

QRect onScreen(const ToastLayer* layer, const QRectF& frame)
{
    QWidget* window = layer ? layer->parentWidget() : nullptr;
    if (!window || frame.isEmpty()) return {};
    return QRect(window->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize());
}

// A toast's action as assistive technologies reach it: a push button
// inside the toast's alert, named by its label, which a press runs as a
// click on it does.
class ToastActionAccessible : public PaintedElementAccessible, public QAccessibleActionInterface {
public:
    ToastActionAccessible(ToastLayer* layer, QString id, QAccessibleInterface* toast)
        : PaintedElementAccessible(layer)
        , m_layer(layer)
        , m_id(std::move(id))
        , m_toast(toast)
    {
    }
    bool isValid() const override
    {
        const Toasts::Toast* toast = m_layer ? toastOf(m_id) : nullptr;
        return toast && toast->action;
    }
    QAccessibleInterface* parent() const override { return m_toast; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text t) const override
    {
        const Toasts::Toast* toast = t == QAccessible::Name && m_layer ? toastOf(m_id) : nullptr;
        return toast && toast->action ? toast->action->label : QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        // Behind a newer card its button is not drawn, yet still pressed.
        if (!m_layer || !m_layer->actionFrame(m_id)) s.invisible = true;
        return s;
    }
    QRect rect() const override
    {
        const std::optional<QRectF> frame = m_layer ? m_layer->actionFrame(m_id) : std::nullopt;
        return frame ? onScreen(m_layer, *frame) : QRect();
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && m_layer) m_layer->runAction(m_id);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ToastLayer> m_layer;
    QString m_id;
    QAccessibleInterface* m_toast;  // owns this element
};

// One toast as assistive technologies read it: an alert named by what it
// says, where its card is drawn, holding its action's button; or one of the
// layer's own alerts, for an announcement that came without a toast.
class ToastAccessible : public PaintedElementAccessible {
public:
    ToastAccessible(ToastLayer* layer, QString key)
        : PaintedElementAccessible(layer)
        , m_layer(layer)
        , m_key(std::move(key))
    {
    }
    ~ToastAccessible() override
    {
        if (m_action) QAccessible::deleteAccessibleInterface(m_action);
    }
    bool isValid() const override
    {
        return m_layer && (spoken() ? m_layer->spokenKey() == m_key : toastOf(m_key) != nullptr);
    }
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid()) return {};
        if (spoken()) return m_layer->spoken();
        const Toasts::Toast* toast = toastOf(m_key);
        return toast ? ToastLayer::spokenText(*toast) : QString();
    }
    QAccessible::State state() const override
    {
        // The layer's own alert has no card to be seen on, yet it shows to
        // readers while it holds its announcement, as a toast does.
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        return s;
    }
    QRect rect() const override
    {
        if (!m_layer || spoken()) return {};
        return onScreen(m_layer, m_layer->cardFrame(m_key));
    }
    int childCount() const override { return action() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? action() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child == action() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* button = action();
        return button && button->rect().contains(x, y) ? button : nullptr;
    }

private:
    bool spoken() const { return m_key.startsWith(kSpokenPrefix); }
    // The button of the toast's action, made as it is asked for.
    QAccessibleInterface* action() const
    {
        const Toasts::Toast* toast = m_layer && !spoken() ? toastOf(m_key) : nullptr;
        if (!toast || !toast->action) return nullptr;
        if (QAccessibleInterface* made = m_action ? QAccessible::accessibleInterface(m_action) : nullptr) return made;
        auto* self = const_cast<ToastAccessible*>(this);
        m_action = QAccessible::registerAccessibleInterface(new ToastActionAccessible(m_layer, m_key, self));
        return QAccessible::accessibleInterface(m_action);
    }

    QPointer<ToastLayer> m_layer;
    QString m_key;
    mutable QAccessible::Id m_action = 0;
};

class ToastLayerAccessible : public PaintedElementsAccessible {
public:
    explicit ToastLayerAccessible(ToastLayer* layer)
        : PaintedElementsAccessible(layer, QAccessible::Grouping, QString(), false)
    {
    }
    QAccessibleInterface* elementOf(const QString& key) const { return element(key); }
    // The layer stays shown once a toast has come, for the cards that
    // leave; with nothing to say it would be a nameless panel beside
    // every screen over the window.
    QAccessible::State state() const override
    {
        QAccessible::State s = PaintedElementsAccessible::state();
        if (partKeys().isEmpty()) s.invisible = true;
        return s;
    }
    // The layer comes to show with its first toast: it is heard by that
    // toast's words, never as a nameless panel before the alert, nor by
    // the words of an announcement still standing from before the toast.
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name) return PaintedElementsAccessible::text(kind);
        const auto& items = Toasts::shared().items();
        if (!items.empty()) return ToastLayer::spokenText(items.back());
        return layer()->spoken();
    }

protected:
    QStringList partKeys() const override
    {
        QStringList keys;
        for (const Toasts::Toast& t : Toasts::shared().items()) keys.append(t.id);
        if (!layer()->spokenKey().isEmpty()) keys.append(layer()->spokenKey());
        return keys;
    }
    QAccessibleInterface* makeElement(const QString& key) const override { return new ToastAccessible(layer(), key); }
    std::optional<QString> partAt(QPoint global) const override
    {
        const QPoint at = layer()->parentWidget()->mapFromGlobal(global);
        const auto& items = Toasts::shared().items();
        for (auto t = items.rbegin(); t != items.rend(); ++t)
            if (layer()->cardFrame(t->id).contains(at)) return t->id;
        return std::nullopt;
    }

private:
    ToastLayer* layer() const { return static_cast<ToastLayer*>(widget()); }
};

QAccessibleInterface* toastFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("corbelia::ToastLayer") && object && object->isWidgetType())
        return new ToastLayerAccessible(static_cast<ToastLayer*>(object));
    return nullptr;
}

// The element of `key` when readers may be listening.
QAccessibleInterface* elementOf(ToastLayer* layer, const QString& key)
{
    if (!QAccessible::isActive()) return nullptr;
    auto* elements = dynamic_cast<ToastLayerAccessible*>(QAccessible::queryAccessibleInterface(layer));
    return elements ? elements->elementOf(key) : nullptr;
}

void tell(QAccessibleInterface* element, QAccessible::Event type)
{
    if (!element) return;
    QAccessibleEvent event(element, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

QString ToastLayer::spokenText(const Toasts::Toast& toast)
{
    return toast.description ? toast.title + QStringLiteral(". ") + *toast.description : toast.title;
}

void ToastLayer::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(toastFactory);
        return true;
    }();
    (void)installed;
    m_spokenStay.setSingleShot(true);
    m_spokenStay.setInterval(spokenStay);
    connect(&m_spokenStay, &QTimer::timeout, this, [this] { unspeak(); });
}

void ToastLayer::speak(const QString& text)
{
    // The newest toast that says this carries it: a toast heard before has
    // changed its words, a new one is an alert that shows.
    for (auto t = Toasts::shared().items().rbegin(); t != Toasts::shared().items().rend(); ++t) {
        if (spokenText(*t) != text) continue;
        const QString key = t->id;
        const bool renamed = m_heard.contains(key);
        m_heard.insert(key);
        QAccessibleInterface* element = elementOf(this, key);
        if (renamed) return tell(element, QAccessible::NameChanged);
        // Readers on the Linux desktop speak an alert when it comes to
        // show; the alert event is what the other platforms' readers
        // listen for.
        tell(element, QAccessible::ObjectShow);
        return tell(element, QAccessible::Alert);
    }
    // No toast says it: an alert of the layer's own, a new one each time,
    // so that a reader hears each once and never the last one renamed. The
    // one before leaves as it comes.
    unspeak();
    m_spoken = text;
    m_spokenKey = kSpokenPrefix + QString::number(++m_spokenCount);
    QAccessibleInterface* element = elementOf(this, m_spokenKey);
    tell(element, QAccessible::ObjectShow);
    tell(element, QAccessible::Alert);
    m_spokenStay.start();
}

void ToastLayer::unspeak()
{
    m_spokenStay.stop();
    if (m_spokenKey.isEmpty()) return;
    tell(elementOf(this, m_spokenKey), QAccessible::ObjectHide);
    m_spoken.clear();
    m_spokenKey.clear();
}

} // namespace corbelia
