#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <iterator>

namespace corbelia {

// A JSON object copied again and again with one value filled in: the keys
// are already in place, and the value goes where its key sits without the
// key being looked up in every copy. Copying a finished object is about
// twice as fast as inserting its keys one by one.
class JSONShape {
public:
    // `key` must be one of the object's keys.
    JSONShape(QJsonObject object, QLatin1String key)
        : m_object(std::move(object)), m_at(std::distance(m_object.constBegin(), m_object.constFind(key)))
    {
        Q_ASSERT(m_at < m_object.size());
    }

    QJsonObject with(const QJsonValue& value) const
    {
        QJsonObject copy = m_object;
        (copy.begin() + m_at).value() = value;
        return copy;
    }

    const QJsonObject& object() const { return m_object; }

private:
    QJsonObject m_object;
    qsizetype m_at;
};

} // namespace corbelia
