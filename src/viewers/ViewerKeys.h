#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace corbelia {

class FileEdit;

// Which viewer takes the keys: every viewer screen registers itself while
// it lives (the full-window one and each one in a pane or a page), newest
// last, and one of them is the focused entry. Keys that belong to "the
// viewer" go to that entry's screen. Main thread only.
class ViewerKeys {
public:
    static ViewerKeys& shared();

    void add(QWidget* screen, FileEdit* edit, const QString& itemID, bool embedded);
    void remove(QWidget* screen);

    // The session of the newest embedded entry showing the item whose
    // session is editing, or none.
    FileEdit* edit(const QString& itemID) const;
    // The newest entry owning the session becomes the focused one.
    void focus(FileEdit* edit);
    // The newest entry that is not embedded (the full-window viewer) becomes
    // the focused one, or none when there is none; its screen takes the
    // keyboard focus.
    void refocus();
    QWidget* focused() const { return m_focused; }

private:
    struct Entry {
        QPointer<QWidget> screen;
        QPointer<FileEdit> edit;
        QString itemID;
        bool embedded = false;
    };
    void setFocused(QWidget* screen);

    QList<Entry> m_entries;
    QPointer<QWidget> m_focused;
};

} // namespace corbelia
