#pragma once

#include "viewers/FileEdit.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// The one-line note under the viewer's header that says a file being edited
// here vanished, changed on disk or failed to save, with the ways out as
// links after the sentence. An error's own sentence, when there is one,
// shows in red instead of the notice. Main thread only.
class SaveNote : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString title;
        std::function<void()> action;
    };
    struct Content {
        std::optional<QString> message;
        QString notice;
        std::vector<Action> actions;
        // The titles in order, for tests and accessibility.
        QStringList titles() const;
    };

    // Which note the viewer shows, if any: while editing, the file gone wins
    // over a conflict, which wins over a failed save; outside an edit, the
    // drawings written into the file say the same of their own save. Idle,
    // saving and saved show none. `actions` names the remedies by their titles.
    struct Situation {
        bool editing = false;
        bool fileGone = false;
        bool linkedOutside = false; // the item's file lies outside the library
        FileEdit::SaveState save;
        // The file can be drawn on (never while editing), and the save state
        // of its drawings written into it.
        bool sketchable = false;
        FileEdit::SaveState drawings;
    };
    static std::optional<Content> choose(const Situation& situation);

    SaveNote(Content content, QWidget* parent = nullptr);
    const Content& content() const { return m_content; }
    // The sentence shown: the message, else the notice.
    QString text() const { return m_content.message.value_or(m_content.notice); }

protected:
    void showEvent(QShowEvent*) override;

private:
    Content m_content;
    bool m_announced = false;
};

} // namespace corbelia
