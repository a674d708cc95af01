#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>
#include <vector>

namespace corbelia {

// Builds the ordered child lists of the canvases: the items of each parent
// (the empty key for the top level), in the UTF-8 byte order of their
// positions, then of their ids. The load adds each row while it is being
// read; a rebuild adds the items of the model. Not shared between threads.
class ChildLists {
public:
    // The group of a parent key, made on first use. Callers that meet one
    // key many times keep the number rather than ask again.
    size_t group(const QString& key);
    // An item of a group. The position's text must outlive build(): it is
    // read while sorting, not copied.
    void add(size_t group, const QString& id, QStringView position);
    bool isEmpty() const { return m_entries.empty(); }
    // Sorts every group and hands out the lists by parent key.
    QHash<QString, QStringList> build() &&;

private:
    // The entries of every group lie in one array, in the order they came,
    // so that adding one touches no group's own storage; build() moves them
    // to their groups.
    struct Entry {
        quint64 key; // the position's first code units, ranked in UTF-8 order
        size_t group;
        QStringView position;
        QString id;
    };
    std::vector<Entry> m_entries;
    std::vector<QString> m_keys; // by group
    QHash<QString, size_t> m_groupOf;
};

} // namespace corbelia
