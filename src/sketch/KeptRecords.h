#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace corbelia {

// Records kept per node id for the life of the process, at most `Capacity`:
// the one stored longest ago goes first. Ids differing only in case are one
// node. Main thread only.
template <typename Record, int Capacity>
class KeptRecords {
public:
    void keep(const QString& id, const Record& record)
    {
        const QString key = id.toUpper();
        m_records.insert(key, record);
        m_order.removeAll(key);
        m_order.append(key);
        while (m_order.size() > Capacity) m_records.remove(m_order.takeFirst());
    }
    void forget(const QString& id)
    {
        m_records.remove(id.toUpper());
        m_order.removeAll(id.toUpper());
    }
    const Record* find(const QString& id) const
    {
        const auto found = m_records.constFind(id.toUpper());
        return found == m_records.cend() ? nullptr : &*found;
    }

private:
    QHash<QString, Record> m_records;
    QStringList m_order; // oldest first
};

} // namespace corbelia
