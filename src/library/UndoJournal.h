#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace corbelia {

class Library;

// The persistent undo journal: every undoable change of the library becomes
// a step registered with the library's undo manager.
class UndoJournal {
public:
    template <typename T>
    struct Pair {
        T from;
        T to;
        bool operator==(const Pair&) const = default;
    };
    struct Place {
        std::optional<QString> parent;
        double x = 0;
        double y = 0;
        QString position;
        bool operator==(const Place&) const = default;
    };
    struct Made {
        QStringList ids;
    };
    struct Trashed {
        QHash<QString, Date> moments;
    };
    struct Restored {
        QHash<QString, Date> moments;
    };
    struct Renamed {
        QString id;
        Pair<QString> title;
    };
    struct Colored {
        QHash<QString, Pair<QString>> colors;
    };
    struct Moved {
        QHash<QString, Pair<Place>> places;
    };
    struct Placed {
        QHash<QString, Pair<QPointF>> points;
    };
    using Change = std::variant<Made, Trashed, Restored, Renamed, Colored, Moved, Placed>;

    static UndoJournal& shared();

    void start(Library& library);
    bool started() const { return m_library != nullptr; }
    void record(const Change& change);
    void setActionName(const QString& name);

private:
    UndoJournal() = default;
    void apply(const Change& change, bool undoing);
    void registerStep(const Change& change, bool undoing);

    Library* m_library = nullptr;
    bool m_applying = false;
};

} // namespace corbelia
