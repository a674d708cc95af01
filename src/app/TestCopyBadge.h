#pragma once

#include <QWidget>

namespace corbelia {

// Marks a window whose library was given in the environment (a test run's
// scratch library or a copy of the user's): a small red capsule at the top
// centre. Never takes the pointer.
class TestCopyBadge : public QWidget {
    Q_OBJECT
public:
    explicit TestCopyBadge(QWidget* parent);
    // Decided once per process: CORBELIA_LIBRARY set and not empty, and no
    // "--plate" argument.
    static bool showsTestCopyBadge();
    static QString text();
    // Places the badge in a window of that width.
    void place(int windowWidth);
    // Where the window's top row of chrome begins.
    static constexpr int topRow = 22;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace corbelia
