#pragma once

#include "viewers/screen/UnsavedDialog.h"

#include <QPointer>

namespace corbelia {

class FileEdit;

// The window-wide question about the full-window viewer's unsaved edits:
// shown exactly while the shared edit session asks and the viewer shows an
// item, over a dim whose click keeps editing, with the unsaved-edits card
// naming that item. Answers given when the question has gone meanwhile (a
// second click) do nothing. Viewers in panes and pages ask over themselves.
// The window mounts one over everything it shows; main thread only.
class UnsavedDialogLayer : public DialogLayer {
    Q_OBJECT
public:
    // Follows the shared session unless given another (tests).
    explicit UnsavedDialogLayer(QWidget* window, FileEdit* edit = nullptr);
    UnsavedDialog* dialog() const { return qobject_cast<UnsavedDialog*>(card()); }

private:
    void sync();

    QPointer<FileEdit> m_edit;
};

} // namespace corbelia
