#pragma once

#include "viewers/pdf/PDFKitView.h"

#include <QWidget>

namespace corbelia {

class FindBar;
class PDFControls;
class PDFState;
class ViewerFoot;

// The viewer's content for a PDF: the pages, the loading and failure
// layers over them and the find bar that grows in from the top right
// corner; with them, over the whole screen, the foot that holds the PDF's
// controls and the drawing tray's pod. The screen sets its geometry and
// asks it to lay its layers out. Main thread only.
class ViewerPDFPane : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        PDFKitView::Inputs view; // its state is the screen's, and outlives the pane
        bool embedded = false; // full-window a phrase the viewer was asked to find is found on load
        double findBarTop = 0;
    };

    // The foot and the controls stand over `screen`, the pane's parent.
    ViewerPDFPane(const Inputs& inputs, QWidget* screen);
    ~ViewerPDFPane() override;

    PDFKitView* view() const { return m_view; }
    FindBar* findBar() const { return m_findBar; }
    ViewerFoot* foot() const { return m_foot; }
    // Lays the foot and the controls over the screen's `area`, its whole rect.
    void placeFoot(const QRect& area);
    // Lays the layers over the pane and shows the ones the state asks for.
    void syncLayers();

private:
    void findOnLoad(bool loaded);

    Inputs m_inputs;
    PDFState& m_state;
    PDFKitView* m_view = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    FindBar* m_findBar = nullptr;
    bool m_findBarShown = false; // the find bar is open, or coming
    PDFControls* m_controls = nullptr;
    ViewerFoot* m_foot = nullptr;
};

} // namespace corbelia
