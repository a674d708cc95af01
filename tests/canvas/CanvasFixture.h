#pragma once

#include "canvas/CanvasModel.h"
#include "canvas/CanvasServices.h"
#include "library/LibraryFixture.h"
#include "support/TestSupport.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace corbelia::test {

// A canvas model over a fresh library in a temporary folder, with the fans
// store pointed at it and no services of the window registered; what a test
// registers of them goes when it ends.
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

private:
    std::optional<Restore<CanvasServices>> m_services;
};

} // namespace corbelia::test
