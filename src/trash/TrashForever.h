#pragma once

#include "canvas/model/CanvasModel.h"
#include "library/Node.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// What a delete-for-good question is about: these items in the caller's
// order, or everything in the trash.
struct TrashForeverAsk {
    bool all = false;
    QList<Node> nodes;
    static TrashForeverAsk everything() { return {true, {}}; }
    static TrashForeverAsk some(QList<Node> nodes) { return {false, std::move(nodes)}; }
    bool operator==(const TrashForeverAsk& other) const { return all == other.all && (all || nodes == other.nodes); }
};

// The one pending delete-for-good question of the process: the trash
// screen asks it, the window's dialog layer shows it while it is set, and a
// confirm reaches the screen's delete action only while the question it was
// shown for is still the one asked. Main thread.
class TrashForever : public QObject {
    Q_OBJECT
public:
    static TrashForever& shared();

    const std::optional<TrashForeverAsk>& asking() const { return m_asking; }
    CanvasModel* model() const { return m_model; }
    QList<Node> everything() const { return m_everything ? m_everything() : QList<Node>{}; }

    void ask(const TrashForeverAsk& question, CanvasModel* model, std::function<QList<Node>()> everything,
             std::function<void(const TrashForeverAsk&)> remove);
    void dismiss();
    // Runs the delete action when `question` is still the one asked.
    void confirm(const TrashForeverAsk& question);
    // Whether a Return pressed now belongs to the question that just closed:
    // it arrives while the dialog fades out, or repeats the key held since.
    // The first fresh press after that is the list's again.
    bool closingReturn(bool autoRepeat);

    // The dialog's words, in this platform's words: "Delete “Plans” forever?",
    // and the sentence saying what is lost and what stays on the computer.
    static QString title(const TrashForeverAsk& question);
    static QString message(const QList<Node>& nodes, bool all, const Library& library);
    static QString confirmTitle(const TrashForeverAsk& question)
    {
        return question.all ? QStringLiteral("Empty Trash") : QStringLiteral("Delete forever");
    }

Q_SIGNALS:
    void askingChanged();

private:
    TrashForever() = default;
    void setAsking(const std::optional<TrashForeverAsk>& asking);

    std::optional<TrashForeverAsk> m_asking;
    // When the last question closed, on the animation clock.
    std::optional<double> m_closedAt;
    QPointer<CanvasModel> m_model;
    std::function<QList<Node>()> m_everything;
    std::function<void(const TrashForeverAsk&)> m_delete;
};

} // namespace corbelia
