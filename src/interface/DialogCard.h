#pragma once

#include <QWidget>

class QPainter;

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

// The shade over the window behind a modal dialog, at `fade` (0 to 1) of its
// full strength.
void paintDialogScrim(QPainter& painter, const QRect& area, double fade);

} // namespace corbelia
