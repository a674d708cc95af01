#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace corbelia {

class CanvasModel;

// Where the Edit menu's Paste and Copy go when nothing in front of the
// canvas takes them: one per canvas model, kept as a child of the canvas's
// window so that the window's command chain ends in it (after the focus
// widget and its parents). It holds its model weakly and does nothing,
// and validates nothing, once the model is gone. Main thread only.
class CanvasPasteResponder : public QObject {
    Q_OBJECT
public:
    explicit CanvasPasteResponder(QWidget* window);

    // The responder that ends the window's chain, or none.
    static CanvasPasteResponder* of(const QWidget* window);

    QPointer<CanvasModel> model;

    // Whether the command named by `slot` ("paste", "copy" or any other)
    // would do something now.
    bool validates(const QByteArray& slot) const;

public Q_SLOTS:
    void paste();
    void copy();
};

} // namespace corbelia
