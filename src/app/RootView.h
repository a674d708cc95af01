#pragma once

#include <QWidget>

namespace corbelia {

// The content of the one window. It opens the shared library the first time
// it is shown and reloads it when the tool server says the library changed.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);

    static constexpr int defaultWidth = 1440;
    static constexpr int defaultHeight = 900;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 520;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void openLibrary();
    bool m_opened = false;
};

} // namespace corbelia
