#pragma once

#include "library/ItemNotes.h"
#include "library/Node.h"

#include <QWidget>
#include <memory>

namespace corbelia {

class Library;
class NotesSession;
class PageEditorView;
class PageTextView;

// The notes of a file or link item, written in the page editor under the
// details panel's "Notes" heading. The session and its editor are made the
// first time the view shows and kept while it exists; hiding it ends the
// editing stretch. It is never shorter than one line (22 pt) and grows with
// the text. One per item: the panel makes a new one for another item. The
// item, and the items its notes mention, are the given library's, which
// outlives the editor.
class NotesEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumHeight = 22;

    NotesEditor(Library& library, Node node, ItemNotes notes, QWidget* parent = nullptr);
    ~NotesEditor() override;

    const Node& node() const { return m_node; }
    NotesSession* session() const { return m_session.get(); }
    PageTextView* textView() const;
    // The content height the page editor reported last.
    double contentHeight() const { return m_height; }

Q_SIGNALS:
    // The editor's height changed with its text.
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setContentHeight(double height);

    Library& m_library;
    Node m_node;
    ItemNotes m_notes;
    std::unique_ptr<NotesSession> m_session;
    std::unique_ptr<PageEditorView> m_editor;
    double m_height = minimumHeight;
    bool m_escapes = false;
};

} // namespace corbelia
