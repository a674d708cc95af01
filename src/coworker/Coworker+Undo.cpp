// Taking a coworker turn back from its undo log, last change first, as one
// step: whatever was changed since the coworker's change is left alone and
// named afterwards.
#include "coworker/Coworker.h"

#include "canvas/cards/Fans.h"
#include "coworker/UndoLog.h"
#include "coworker/runner/CoworkerRunner.h"
#include "interface/Toasts.h"
#include "library/AppControl.h"
#include "library/ItemLookup.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "pages/document/PageDocument.h"
#include "platform/Log.h"
#include "platform/UndoManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointF>

namespace corbelia {

namespace {

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QStringList ids(const QJsonObject& record)
{
    QStringList out;
    for (const QJsonValue& value : record.value(QStringLiteral("ids")).toArray())
        if (value.isString()) out.append(value.toString());
    return out;
}

// A document's blocks as the editor would write them, without the empty
// paragraphs at the end that only make room to type.
QJsonArray pageBlocks(const QString& json)
{
    const LibraryItems items(&Library::shared());
    const AttributedText rich = PageDocument::prepare(json, PageStyle::Look{}, items);
    QJsonArray blocks = PageDocument::nodes(rich, items, 0, rich.length());
    while (!blocks.isEmpty()) {
        const QJsonObject last = blocks.last().toObject();
        const QJsonValue type = last.value(QStringLiteral("type"));
        if (!type.isString() || type.toString() != QLatin1String("paragraph") ||
            !last.value(QStringLiteral("content")).toArray().isEmpty())
            break;
        blocks.removeLast();
    }
    return blocks;
}

bool samePage(const QString& a, const QString& b)
{
    return a == b || pageBlocks(a) == pageBlocks(b);
}

QJsonObject attrsOf(const QString& json)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8());
    return parsed.object().value(QStringLiteral("attrs")).toObject();
}

// The library as the coworker's undo reaches it, for the Edit menu's journal.
class TurnsForLibrary final : public CoworkerTurns {
public:
    QString folder() override { return CoworkerRunner::coworkerFolder(); }
    bool canUndo(const QString& turnID) override { return Coworker::shared().canUndo(turnID); }
    void undo(const QString& turnID) override { Coworker::shared().undo(turnID); }
};

} // namespace

void Coworker::registerTurns()
{
    static TurnsForLibrary turns;
    Provided<CoworkerTurns>::set(&turns);
}

void Coworker::undo(const QString& id)
{
    // A copy: the caller's id may live in a conversation this replaces.
    const QString turnID = id;
    if (!m_historyLoaded) loadHistory();
    const CoworkerTurn* turn = nullptr;
    QString threadID;
    const auto look = [&](const CoworkerThread& thread) {
        for (const CoworkerTurn& t : thread.turns)
            if (!turn && t.id == turnID) {
                turn = &t;
                threadID = thread.id;
            }
    };
    look(m_thread);
    for (const CoworkerThread& thread : std::as_const(m_history)) look(thread);
    if (!turn || !turn->undoLog) return;
    // The log's place comes from the turn's id, never from the stored path.
    const std::optional<QString> path = UndoLog::path(CoworkerRunner::coworkerFolder(), turnID);
    if (!path) return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QList<QJsonObject> records = UndoLog::records(file.readAll());

    Library& library = Library::shared();
    // The tool server's last changes may not have reached this window yet;
    // each record is checked against what the database holds now.
    try {
        library.refresh();
    } catch (const SQLite::Failure&) {
    }
    library.undo().disableUndoRegistration();
    int undone = 0;
    QStringList changedSince;
    for (qsizetype i = records.size() - 1; i >= 0; --i) undoRecord(records.at(i), undone, changedSince);
    if (undone > 0 || changedSince.isEmpty()) {
        updateTurn(threadID, turnID, [](CoworkerTurn& t) { t.undone = true; });
        UndoJournal::shared().forgetCoworkerTurn(turnID);
    }
    if (!changedSince.isEmpty()) {
        std::optional<QString> title;
        if (changedSince.size() == 1) {
            if (const std::optional<Node> node = library.node(changedSince.first()))
                title = node->title;
            else if (const std::optional<Fans::Fan> fan = Fans::shared().fan(changedSince.first()))
                title = fan->title;
        }
        const QString message = UndoLog::changedSinceMessage(changedSince.size(), title);
        log(QStringLiteral("coworker: undo: ") + message);
        Toasts::shared().show(message, std::nullopt,
                              QStringLiteral("exclamationmark.circle"));
    }
    library.undo().enableUndoRegistration();
}

void Coworker::undoRecord(const QJsonObject& record, int& undone, QStringList& changedSince)
{
    Library& library = Library::shared();
    const auto changed = [&](const QString& id) {
        if (!changedSince.contains(id)) changedSince.append(id);
    };
    const QString op = record.value(QStringLiteral("op")).toString();
    if (op == u"trash") {
        QStringList keep = ids(record);
        if (record.value(QStringLiteral("made")).toBool(false)) {
            QStringList still;
            for (const QString& id : std::as_const(keep)) {
                const std::optional<Node> node = library.node(id);
                bool asMade = true;
                if (node && !library.isTrashed(id)) {
                    switch (node->kind) {
                    case NodeKind::file: asMade = true; break;
                    case NodeKind::folder: asMade = library.childCount(id) == 0; break;
                    case NodeKind::page: {
                        const std::optional<QString> after = text(record, QStringLiteral("after"));
                        asMade = after && samePage(currentDocument(id), *after);
                        break;
                    }
                    case NodeKind::link: asMade = library.linkNotes(id).value_or(QString()).trimmed().isEmpty(); break;
                    }
                }
                if (asMade)
                    still.append(id);
                else
                    changed(id);
            }
            keep = still;
        }
        // Counted only when the library took something back: an item put
        // back or deleted by hand since leaves nothing to do.
        if (!keep.isEmpty() && !library.moveToTrash(keep, false).isEmpty()) ++undone;
    } else if (op == u"restore") {
        const QStringList keep = ids(record);
        if (!keep.isEmpty() && !library.putBack(keep, false).isEmpty()) ++undone;
    } else if (op == u"rename") {
        const std::optional<QString> id = text(record, QStringLiteral("id"));
        const std::optional<QString> title = text(record, QStringLiteral("title"));
        if (!id || !title) return;
        const std::optional<QString> after = text(record, QStringLiteral("after"));
        const std::optional<Node> node = library.node(*id);
        if (!after) return; // without what it was renamed to there is nothing to check it against
        if (!node || node->title != *after) return changed(*id);
        // Counted only when the library took the edit.
        if (library.rename(*id, *title)) ++undone;
    } else if (op == u"color") {
        for (const QJsonValue& value : record.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            const std::optional<QString> id = text(item, QStringLiteral("id"));
            const std::optional<NodeColor> color = nodeColorFromText(text(item, QStringLiteral("color")).value_or(QString()));
            const std::optional<QString> after = text(item, QStringLiteral("after"));
            if (!id || !color || !after) continue;
            const std::optional<Node> node = library.node(*id);
            if (!node) continue;
            if (toText(node->color) != *after) {
                changed(*id);
                continue;
            }
            library.setColor({*id}, *color);
            if (const std::optional<Node> now = library.node(*id); now && now->color == *color) ++undone;
        }
    } else if (op == u"positions" || op == u"position") {
        // The tool server has written arrange's records under both names.
        QHash<QString, QPointF> points;
        for (const QJsonValue& value : record.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            const std::optional<QString> id = text(item, QStringLiteral("id"));
            if (!id) continue;
            if (const std::optional<Node> node = library.node(*id); node && !UndoLog::stillInPlace(item, node->x, node->y)) {
                changed(*id);
                continue;
            }
            points.insert(*id, QPointF(item.value(QStringLiteral("x")).toDouble(0), item.value(QStringLiteral("y")).toDouble(0)));
        }
        if (!points.isEmpty() && library.savePositions(points, false)) ++undone;
    } else if (op == u"move") {
        for (const QJsonValue& value : record.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = value.toObject();
            const std::optional<QString> id = text(item, QStringLiteral("id"));
            if (!id) continue;
            const std::optional<Node> node = library.node(*id);
            // Without where the coworker left it, there is nothing to check
            // the item against: it stays.
            if (!node || !item.contains(QStringLiteral("afterParent"))) continue;
            const std::optional<QString> afterParent = text(item, QStringLiteral("afterParent"));
            if (afterParent != node->parentID || !UndoLog::stillInPlace(item, node->x, node->y)) {
                changed(*id);
                continue;
            }
            const std::optional<QString> parent = text(item, QStringLiteral("parent"));
            if (parent != node->parentID && library.move({*id}, parent).isEmpty()) continue;
            library.savePositions({{*id, QPointF(item.value(QStringLiteral("x")).toDouble(0),
                                                 item.value(QStringLiteral("y")).toDouble(0))}},
                                  false);
            if (const std::optional<Node> now = library.node(*id); now && now->parentID == parent) ++undone;
        }
    } else if (op == u"page") {
        const std::optional<QString> id = text(record, QStringLiteral("id"));
        const std::optional<QString> doc = text(record, QStringLiteral("doc"));
        if (!id || !doc) return;
        const QString now = currentDocument(*id);
        if (samePage(now, *doc)) return;
        const std::optional<QString> after = text(record, QStringLiteral("after"));
        if (!after || !samePage(now, *after)) return changed(*id);
        // Where the page is open and keeps its settings, only the blocks the
        // coworker changed go back, as one step of the page's own undo.
        const QJsonDocument was = QJsonDocument::fromJson(doc->toUtf8());
        const QJsonDocument shown = QJsonDocument::fromJson(now.toUtf8());
        PageTextView* view = PageDrafts::openTextView(*id);
        const bool inPlace = view && was.isObject() && shown.isObject() && attrsOf(*doc) == attrsOf(now) &&
                             replaceInOpenEditor(*view, was.object(), shown.object());
        if (!inPlace) {
            // Checked again as it is written: another process may have
            // changed the page since it was read above.
            bool movedOn = false;
            putPage(*id, *doc, [&](const std::optional<QString>& stored) -> std::optional<QString> {
                movedOn = !stored || !samePage(*stored, *after);
                if (movedOn) return std::nullopt;
                return *doc;
            });
            if (movedOn) return changed(*id);
        }
        if (samePage(currentDocument(*id), *doc)) ++undone;
    } else if (op == u"forget") {
        const QString note = text(record, QStringLiteral("noteId")).value_or(QString());
        if (SQLite* db = library.db()) {
            try {
                // A note forgotten since (by the coworker or by hand) leaves
                // nothing to take back.
                const std::vector<QString> gone = db->query<QString>(
                    QStringLiteral("DELETE FROM coworker_notes WHERE id = ? RETURNING id"), {note},
                    [](SQLite::Statement& row) { return row.string(0); });
                if (!gone.empty()) ++undone;
            } catch (const SQLite::Failure&) {
            }
        }
    } else if (op == u"link-notes") {
        const std::optional<QString> id = text(record, QStringLiteral("id"));
        if (!id) return;
        const std::optional<Node> node = library.node(*id);
        const bool isFile = node && node->kind == NodeKind::file;
        const auto notesNow = [&] {
            return (isFile ? library.fileNotes(*id) : library.linkNotes(*id)).value_or(QString()).trimmed();
        };
        const QString before = text(record, QStringLiteral("notes")).value_or(QString()).trimmed();
        const QString now = notesNow();
        if (now == before) return;
        const std::optional<QString> after = text(record, QStringLiteral("after"));
        // An item deleted for good since has no notes to give back.
        if (!node || !after || now != after->trimmed()) return changed(*id);
        // Both post the notes' change to open editors and cards.
        if (isFile)
            library.saveFileNotes(*id, before);
        else
            library.saveLinkNotes(*id, before);
        if (notesNow() == before) ++undone;
    } else if (op == u"fan") {
        const std::optional<QString> id = text(record, QStringLiteral("id"));
        if (!id) return;
        const std::optional<Fans::Fan> fan = Fans::shared().fan(*id);
        if (!fan) return;
        const QStringList made = ids(record);
        // The same cards in another order are still the fan the coworker made.
        if (record.contains(QStringLiteral("ids")) &&
            QSet<QString>(made.cbegin(), made.cend()) != QSet<QString>(fan->memberIDs.cbegin(), fan->memberIDs.cend()))
            return changed(*id);
        Fans::shared().unstack(*id);
        if (!Fans::shared().fan(*id)) ++undone;
    }
}

} // namespace corbelia
