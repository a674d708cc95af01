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
    // Sorts every group and hands out the lists by parent key.
    QHash<QString, QStringList> build() &&;

private:
    // Each group's entries lie in an array of their own, in the order they
    // came: a load adds them while it waits for rows, so that build(), which
    // the load waits for at its end, only sorts them.
    struct Entry {
        quint64 key; // the position's first code units, ranked in UTF-8 order
        QStringView position;
        QString id;
    };
    std::vector<std::vector<Entry>> m_groups;
    std::vector<QString> m_keys; // by group
    QHash<QString, size_t> m_groupOf;
};

} // namespace corbelia
