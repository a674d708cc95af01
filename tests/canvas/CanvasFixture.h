#pragma once

#include "canvas/model/CanvasModel.h"
#include "canvas/CanvasStandIns.h"
#include "library/LibraryFixture.h"
#include "support/TestSupport.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace corbelia::test {

// A canvas model over a fresh library in a temporary folder, with the fans
// store pointed at it and no provider of the window registered but a pointer
// held still; what a test registers goes when it ends.
class CanvasFixture : public LibraryFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds an item at a canvas point and returns it as the library holds it.
    Node add(NodeKind kind, QPointF at, const std::optional<QString>& parent = std::nullopt,
             const QString& title = QStringLiteral("Item"));
    // Adds many items at once, straight into the database, then rereads.
    QStringList addMany(NodeKind kind, const QList<QPointF>& points,
                        const std::optional<QString>& parent = std::nullopt);
    // A 1000 x 700 canvas showing the top level, camera at (0, 0, 1).
    void showTopLevel(QSizeF viewport = QSizeF(1000, 700));
    // Runs passes (as frame ticks would) until nothing waits.
    void settle();
    QStringList drawnIDs() const;

    std::unique_ptr<CanvasModel> model;
    StandInPointer pointer;

private:
    NoCanvasProviders m_none;
    ScopedProvider<PointerState> m_pointer{&pointer};
};

} // namespace corbelia::test
