#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <optional>

class QThreadPool;

namespace corbelia {

struct Node;
class Library;

// The pictures whose file exists but whose pixel size could not be read.
// Main thread; `idsChanged` only when the set really changes.
class CardGeometryUnreadable : public QObject {
    Q_OBJECT
public:
    static CardGeometryUnreadable& shared();
    const QSet<QString>& ids() const { return m_ids; }
    void insert(const QString& id);
    void remove(const QString& id);
Q_SIGNALS:
    void idsChanged();

private:
    QSet<QString> m_ids;
};

// Card sizes: the fixed sizes by kind, the picture card rule, and the
// in-memory store of measured picture shapes with the background queue that
// measures them. Lives in the library because the library's own layouts
// (moves, arrivals, imports) place cards by these sizes.
class CardGeometry {
public:
    using Unreadable = CardGeometryUnreadable;

    // Posted (through Notifications) once per main-loop turn in which shapes
    // were recorded.
    static const QString shapesMeasured;

    // The picture card for a width ÷ height ratio, in whole points.
    static QSizeF size(double aspect);
    // The node's card size: folder 224 x 176, page 176 x 224, website
    // 240 x 150, a picture by its recorded aspect or its measured shape, any
    // other file 176 x 224. A picture of no known shape counts as 176 x 224
    // and is queued for measuring.
    static QSizeF size(const Node& node);
    // The size a card is drawn at without waiting (the same rule).
    static QSizeF cardSize(const Node& node);
    // A size the card never outgrows, queueing nothing: a picture of no known
    // shape counts as 300 x 300, so that it is never culled too early.
    static QSizeF boundingSize(const Node& node);
    // The picture card by the node's recorded pixel size, when it has one.
    static std::optional<QSizeF> storedSize(const Node& node);
    // The size when it is known without measuring: none for a picture
    // without recorded dimensions or a measured shape.
    static std::optional<QSizeF> knownSize(const Node& node);

    // Queues a picture for measuring unless it is in flight or waits for its
    // download. Main thread.
    static void measure(const Node& node);
    // Forgets what is known of the picture's shape and queues it again.
    static void remeasure(const Node& node);
    // Whether the card shows the picture as unreadable (a plain file card).
    static bool isUnreadablePicture(const Node& node);

    // Node id -> measured card size; main thread.
    static QHash<QString, QSizeF>& measuredSizes();
    static const QSet<QString>& inFlight();
    static const QSet<QString>& awaitingDownload();

    // The measuring step, on the shapes queue: reads the thumbnail's size when
    // one exists, else the file's; hands the result to record() on the main
    // thread. A dataless file is left for later.
    static void readShape(const QString& thumbnail, const std::optional<QString>& file, const QString& id);
    // Main thread: stores the card size of a measured shape and schedules one
    // notification for the turn.
    static void record(const QString& id, const std::optional<QSizeF>& size, bool unreadable);

    // The library whose thumbnails and files are measured; Library::shared()
    // unless set (tests set their own). Main thread.
    static void setLibrary(const Library* library);
    // "corbelia.card-shapes": two at a time.
    static QThreadPool& queue();
};

} // namespace corbelia
