#pragma once

#include "library/StoredFan.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;
struct Node;

// The store of the open library's fans: small stacks of a folder's cards
// that lie together at one spot. It keeps every stored fan in memory, reads
// the tables `fans` and `fan_members` again only when another connection
// changed the database, and writes each change of the fan commands in one
// transaction with one undo step. Main thread only.
class Fans : public QObject {
    Q_OBJECT
public:
    using Stored = StoredFan;
    // A fan as the canvas draws it: its live members in order.
    struct Fan {
        QString id;
        std::optional<QString> parentID;
        double x = 0;
        double y = 0;
        QString title;
        QStringList memberIDs;
        bool operator==(const Fan&) const = default;
    };

    static Fans& shared();
    // Lets the undo journal read and restore stored fans through the store.
    static void registerWithLibrary();
    // The library the store works on: the shared one unless a test gives
    // another (which also forgets what was read of the previous one).
    Library& library() const;
    void setLibrary(Library* library);

    int revision() const { return m_revision; }
    const QHash<QString, Stored>& all() const { return m_all; }

    // Makes the tables once and rereads them when the database changed.
    void load();
    // The fans drawn on a folder's canvas (none: the top level), oldest first.
    QList<Fan> fans(const std::optional<QString>& folderID) const;
    // The drawn fan holding a node among its live members. Does not reread.
    std::optional<Fan> fanContaining(const QString& nodeID) const;
    std::optional<Fan> fan(const QString& id);
    std::optional<Stored> stored(const QString& id);
    // The members that exist, are not in the Trash and lie in the fan's folder.
    QStringList liveMembers(const Stored& fan) const;
    // None when fewer than two members are live.
    std::optional<Fan> fan(const Stored& stored) const;

    // Sets each fan to its state (none removes it), without undo.
    void apply(const QHash<QString, std::optional<Stored>>& fans);
    // The one write path of the commands: the new set of fans, card
    // positions to store, and the undo step's name (none records nothing).
    // False when the write failed (reported already).
    bool commit(const QHash<QString, Stored>& all, const QHash<QString, QPointF>& places,
                const std::optional<QString>& name, bool recordPlaces);

    // The commands.
    std::optional<QString> make(const QStringList& ids, const QString& title, QPointF at);
    std::optional<QString> make(const QStringList& ids, const std::optional<QString>& title);
    void add(const QStringList& ids, const QString& to);
    // Takes a card out of whatever fan holds it, 210 to the right of the stack.
    void takeOut(const QString& nodeID);
    // Removes the fan and lays its live cards out as loose cards around
    // `centre` (the fan's own point when none), inside `within` when given.
    void unstack(const QString& fanID, const std::optional<QPointF>& centre = std::nullopt,
                 const std::optional<QRectF>& within = std::nullopt);
    // Sets the title, trimmed; nothing when it does not change.
    void rename(const QString& fanID, const QString& text);
    // Moves fans (by id) and their cards; recorded as "Move" when asked.
    bool moveFans(const QHash<QString, QPointF>& points, bool recordUndo);
    // Brings every fan in line with the folders its cards are now in.
    void followMovedItems();

    // Where unstacked cards go: centres by node id, the cards four to a row
    // around `around`, kept clear of the folder's other cards and fans.
    QHash<QString, QPointF> looseLayout(const QStringList& cards, const std::optional<QString>& parent,
                                        const QString& fanID, QPointF around,
                                        const std::optional<QRectF>& within) const;
    // The size unstacked cards are laid out at.
    static QSizeF estimatedSize(const Node& node);

    // Another process of this user changed the library under `root` (none:
    // say nothing of which library): reread soon when it is ours.
    void libraryChanged(const std::optional<QString>& root);

Q_SIGNALS:
    void revisionChanged();

private:
    Fans() = default;
    void listen();
    bool save(const QHash<QString, Stored>& from, const QHash<QString, Stored>& to,
              const QHash<QString, QPointF>& places);
    bool canJoin(const QString& id, const std::optional<QString>& parent) const;
    static void remove(const QString& id, QHash<QString, Stored>& fromFans);
    QHash<QString, Stored> pruned(QHash<QString, Stored> fans, QHash<QString, QPointF>& places) const;
    void rebuildMemberOf();
    void raise();

    QPointer<Library> m_library;
    int m_revision = 0;
    QHash<QString, Stored> m_all;
    QHash<QString, QString> m_memberOf;
    bool m_loaded = false;
    bool m_tablesMade = false;
    std::optional<qint64> m_dataVersion;
    bool m_listening = false;
};

} // namespace corbelia
