#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corbelia {

class Library;

// The undo journal: every undoable change of the library becomes a step
// registered with the library's undo manager; undo and redo call the edits
// again with recording switched off.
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

    // One undo step: the changes of one undo group, with its name.
    struct Step {
        qint64 seq = 0;
        Date at;
        QString name;
        std::vector<Change> changes;
    };

    static UndoJournal& shared();

    void start(Library& library);
    bool started() const { return !m_library.isNull(); }
    void record(const Change& change);
    void setActionName(const QString& name);
    bool isApplying() const { return m_applying; }

private:
    UndoJournal() = default;
    void apply(const Step& step, bool undoing);
    void apply(const Change& change, bool undoing);
    void registerStep(const std::shared_ptr<Step>& step, bool undoing);

    QPointer<Library> m_library;
    QMetaObject::Connection m_groupClosed;
    std::shared_ptr<Step> m_open; // the step of the undo group being filled
    qint64 m_nextSeq = 1;
    bool m_applying = false;
};

} // namespace corbelia
