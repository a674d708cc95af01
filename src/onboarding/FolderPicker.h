#pragma once

#include <QFileDialog>

class QLabel;

namespace corbelia {

// The first run's folder picker: several folders at once, starting in the
// Documents folder, with what to pick said inside the dialog as well as in
// its title (a desktop without a window manager shows no title).
class FolderPicker : public QFileDialog {
    Q_OBJECT
public:
    explicit FolderPicker(QWidget* parent = nullptr);
    static QString prompt();

private:
    QLabel* m_prompt = nullptr;
};

} // namespace corbelia
