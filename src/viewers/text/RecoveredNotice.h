#pragma once

#include <QWidget>
#include <functional>

namespace corbelia {

class CutText;
class NoteLink;

// The one-line notice of an editor that opened with a draft of unsaved
// edits: "Unsaved edits restored." with "Discard", or, for a draft made
// against an earlier version, its sentence with "Restore them" · "Discard".
// The sentence is cut first; the links keep their size. Inter 13.2 in the
// muted grey, items 4.4 apart; the host gives the insets and the ground.
class RecoveredNotice : public QWidget {
    Q_OBJECT
public:
    // `thing` names what was edited in the stale sentence: "file" or
    // "document".
    RecoveredNotice(bool stale, const QString& thing, std::function<void()> restore, std::function<void()> discard,
                    QWidget* parent = nullptr);
    static QString message(bool stale, const QString& thing);
    QString text() const { return m_text; }
    bool stale() const { return m_stale; }
    CutText* sentence() const { return m_sentence; }
    static QColor grey();

private:
    QString m_text;
    bool m_stale;
    CutText* m_sentence;
    NoteLink* m_restore = nullptr;
    NoteLink* m_discard;
};

} // namespace corbelia
