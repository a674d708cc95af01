#pragma once

#include "pages/document/PageStyle.h"

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

namespace corbelia {

// The short pop of a to-do's check box when it is clicked: an overlay over
// the box that draws the new state growing from 0.82 to full size (with
// reduced motion, a cross-fade from the old state), removed 0.32 s later.
// The text leaves that box undrawn meanwhile. The pop keeps its own colours
// in every look: an ink box with a white tick, a mid-grey outline. Main
// thread only.
class CheckPop : public QWidget {
    Q_OBJECT
public:
    // `box` is the check box in `parent`'s coordinates.
    static CheckPop* play(QWidget* parent, const QRectF& box, bool checked);
    // The colours it draws with, whatever the page's look.
    static const PageStyle::Palette& colours();

    // 0 at the start, 1 once settled.
    double progress() const;
    bool fades() const { return m_fades; }
    static constexpr int lifetimeMs = 320;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CheckPop(QWidget* parent, bool checked);

    bool m_checked;
    bool m_fades;
    QElapsedTimer m_clock;
    QTimer m_frames;
};

} // namespace corbelia
