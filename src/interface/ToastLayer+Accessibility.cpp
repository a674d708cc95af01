#include "interface/Accessibility.h"
#include "interface/PaintedElementsAccessible.h"
#include "interface/ToastLayer.h"

#include <QWindow>

namespace corbelia {

namespace {

// The element of announcements that no toast carries.
const QString kSpokenKey = QStringLiteral("spoken");

const Toasts::Toast* toastOf(const QString& id)
{
    for (const Toasts::Toast& t : Toasts::shared().items())
        if (t.id == id) return &t;
    return nullptr;
}

// One toast as assistive technologies read it: an alert named by what it
// says, where its card is drawn; or the layer's own alert for the last
// announcement that came without a toast.
class ToastAccessible : public PaintedElementAccessible {
public:
    ToastAccessible(ToastLayer* layer, QString key)
        : PaintedElementAccessible(layer)
        , m_layer(layer)
        , m_key(std::move(key))
    {
    }
    bool isValid() const override { return m_layer && (m_key == kSpokenKey || toastOf(m_key)); }
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_layer) return {};
        if (m_key == kSpokenKey) return m_layer->spoken();
        const Toasts::Toast* toast = toastOf(m_key);
        return toast ? ToastLayer::spokenText(*toast) : QString();
    }
    QAccessible::State state() const override
    {
        // The layer's own alert has no card to be seen on, yet it shows to
        // readers while it holds the last announcement, as a toast does.
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        return s;
    }
    QRect rect() const override
    {
        QWidget* window = m_layer ? m_layer->parentWidget() : nullptr;
        if (!window || m_key == kSpokenKey) return {};
        const QRectF frame = m_layer->cardFrame(m_key);
        return QRect(window->mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize());
    }

private:
    QPointer<ToastLayer> m_layer;
    QString m_key;
};

class ToastLayerAccessible : public PaintedElementsAccessible {
public:
    explicit ToastLayerAccessible(ToastLayer* layer)
        : PaintedElementsAccessible(layer, QAccessible::Grouping, QString(), false)
    {
    }
    QAccessibleInterface* elementOf(const QString& key) const { return element(key); }
    static QString spokenKey() { return kSpokenKey; }

protected:
    QStringList partKeys() const override
    {
        QStringList keys;
        for (const Toasts::Toast& t : Toasts::shared().items()) keys.append(t.id);
        if (!layer()->spoken().isEmpty()) keys.append(kSpokenKey);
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
}

void ToastLayer::speak(const QString& text)
{
    // The newest toast that says this carries it: a toast heard before has
    // changed its words, a new one is an alert that shows.
    QString key = ToastLayerAccessible::spokenKey();
    bool renamed = false;
    const auto& items = Toasts::shared().items();
    for (auto t = items.rbegin(); t != items.rend(); ++t) {
        if (spokenText(*t) != text) continue;
        key = t->id;
        renamed = m_heard.contains(key);
        m_heard.insert(key);
        break;
    }
    // The layer's own alert says each new announcement afresh: a reader
    // that keeps its name hears the new one before it is shown again.
    const bool spokenBefore = key == ToastLayerAccessible::spokenKey() && !m_spoken.isEmpty() && m_spoken != text;
    if (key == ToastLayerAccessible::spokenKey()) m_spoken = text;
    if (!QAccessible::isActive()) return;
    auto* layer = dynamic_cast<ToastLayerAccessible*>(QAccessible::queryAccessibleInterface(this));
    QAccessibleInterface* element = layer ? layer->elementOf(key) : nullptr;
    if (!element) return;
    const auto raise = [element](QAccessible::Event type) {
        QAccessibleEvent event(element, type);
        QAccessible::updateAccessibility(&event);
    };
    if (renamed) return raise(QAccessible::NameChanged);
    if (spokenBefore) raise(QAccessible::NameChanged);
    // Readers on the Linux desktop speak an alert when it comes to show;
    // the alert event is what the other platforms' readers listen for.
    raise(QAccessible::ObjectShow);
    raise(QAccessible::Alert);
}

} // namespace corbelia
