#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace corbelia {

class FileSketch;

// The overlay laid over one shown PDF page. It carries the page's ring and
// the ready-made picture that covers the page while the live page renders;
// strokes and notes are drawn here by the sketching tools, which are not
// built yet, so it draws no ink. Main thread only.
class SketchPageView : public QWidget {
    Q_OBJECT
public:
    SketchPageView(FileSketch* sketch, int page, QWidget* parent = nullptr);

    int page() const { return m_page; }
    FileSketch* sketch() const { return m_sketch; }

    // Shows `picture` stretched over the page at once; after `hold` seconds
    // it fades out over 0.2 s and goes.
    void showCover(const QImage& picture, double hold);
    bool showsCover() const { return !m_cover.isNull(); }
    // Rings the page for `seconds`; nothing for 0 or less.
    void ring(double seconds);
    bool ringing() const { return m_ringing; }
    // The drawing scale follows the page's shown width; nothing to redraw
    // without ink.
    void syncScale() {}
    void reload() {}
    void syncNotes() {}
    void settle(bool) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<FileSketch> m_sketch;
    int m_page;
    QImage m_cover;
    double m_coverOpacity = 1;
    int m_coverTurn = 0;
    bool m_ringing = false;
    int m_ringTurn = 0;
};

} // namespace corbelia
