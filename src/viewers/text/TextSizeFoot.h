#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace corbelia {

class FileEdit;
class ViewerFoot;
class ZoomControl;

// The small control at the bottom right of the text views that changes the
// file's text size from 10 to 24 points, 13 by default, in steps of one
// point; the size is the edit session's, so every view of the file follows.
// Main thread.
class TextSizeFoot : public QObject {
    Q_OBJECT
public:
    static constexpr double smallest = 10;
    static constexpr double largest = 24;
    static constexpr double standard = 13;

    TextSizeFoot(FileEdit* edit, QWidget* host);
    // Lays the control out over `area` (host coordinates).
    void place(const QRect& area);
    ZoomControl* control() const { return m_control; }

    static double smaller(double size) { return std::max(size - 1, smallest); }
    static double larger(double size) { return std::min(size + 1, largest); }

private:
    void sync();

    QPointer<FileEdit> m_edit;
    ZoomControl* m_control = nullptr;
    ViewerFoot* m_foot = nullptr;
};

} // namespace corbelia
