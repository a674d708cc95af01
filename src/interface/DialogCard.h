#pragma once

#include <QWidget>

namespace corbelia {

// The white card of the window's modal dialogs (move to, add link): corners
// of 30.8 with a faint edge line, and the soft shadow below it.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(const QString& name, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace corbelia
