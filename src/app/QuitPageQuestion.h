#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class DialogLayer;
class UnsavedDialog;

// The quit's question about pages: it writes every open page's pending save
// and, once their outcomes are back, asks about the first page whose save
// still fails (a full disk, a database that refuses) before the quit goes on,
// with the unsaved-edits card: "Save" tries again, "Keep editing" stays,
// "Discard edits" quits and loses them. Main thread only.
class QuitPageQuestion : public QObject {
    Q_OBJECT
public:
    static QuitPageQuestion& shared();
    // The window's layer the question shows in; the window mounts it.
    void setLayer(DialogLayer* layer);

    // Whether an open page has a save to write, on its way or one that
    // failed: the quit then waits for `ask`.
    bool needed() const;
    // Saves, then asks when a save still fails; `decided` hears whether to
    // quit, once.
    void ask(std::function<void(bool quit)> decided);

    // The card shown now, or none.
    UnsavedDialog* dialog() const;
    // What the card asks about, with its buttons' centres in the window's
    // points, or "none" (for the test driver).
    QString describe() const;

    static QString message(const QString& title);

private:
    QuitPageQuestion() = default;
    void tryAgain();
    void look();
    void show(const QString& pageID);
    void decide(bool quit);
    // The first open page whose save still fails.
    static std::optional<QString> failingPage();
    // Whether an open page's save waits to be written (not after a failure).
    static bool savesWaiting();
    // The rounds of saving a quit makes before it asks or goes.
    static constexpr int maxRounds = 8;

    std::function<void(bool)> m_decided;
    int m_rounds = 0;
    QPointer<DialogLayer> m_layer;
};

} // namespace corbelia
