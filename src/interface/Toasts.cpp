#include "interface/Toasts.h"

#include <QUuid>

namespace corbelia {

Toasts& Toasts::shared()
{
    static Toasts* instance = new Toasts;
    return *instance;
}

QString Toasts::show(const QString& title, const std::optional<QString>& description,
                     const std::optional<QString>& icon, std::optional<Action> action,
                     const std::optional<QString>& id)
{
    const QString key = id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    for (Toast& t : m_items) {
        if (t.id == key) {
            t.title = title;
            t.description = description;
            t.icon = icon;
            t.action = std::move(action);
            Q_EMIT itemsChanged();
            return key;
        }
    }
    m_items.push_back(Toast{key, title, description, icon, std::move(action), false});
    while (m_items.size() > 3) m_items.erase(m_items.begin());
    Q_EMIT itemsChanged();
    return key;
}

void Toasts::dismiss(const QString& id)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->id == id) {
            m_items.erase(it);
            Q_EMIT itemsChanged();
            return;
        }
    }
}

} // namespace corbelia
