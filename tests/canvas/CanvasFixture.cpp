/*
 * Builds a canvas model over the base fixture's library, fills it with nodes and drives it to rest
 * without an event loop. Nodes come either one by one through the library or in bulk through SQL.
 * The model's own frame ticks then work off what is pending, after which a test can read the drawn
 * cards.
 */
#include "CanvasFixture.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

namespace corbelia::test {

void CanvasFixture::SetUp()
{
    LibraryFixture::SetUp();
    Fans::registerWithLibrary();
    Fans::shared().setLibrary(library.get());
    Fans::shared().load();
    model = std::make_unique<CanvasModel>(*library);
}

void CanvasFixture::TearDown()
{
    // The model was built on the library, so it goes before the base fixture takes the library
    // down.
    model.reset();
    Fans::shared().setLibrary(nullptr);
    LibraryFixture::TearDown();
}

Node CanvasFixture::add(NodeKind kind, QPointF at, const std::optional<QString>& parent, const QString& title)
{
    const std::optional<Node> made = library->newNode(kind, title, parent, at);
    EXPECT_TRUE(made);
    library->undo().closeEventGroup();
    // A failed creation gives a default Node and the test runs on, since EXPECT_TRUE doesn't stop
    // it.
    return made ? *library->node(made->id) : Node{};
}

QStringList CanvasFixture::addMany(NodeKind kind, const QList<QPointF>& points, const std::optional<QString>& parent)
{
    QStringList ids;
    SQLite& db = *library->db();
    db.transaction([&] {
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QString id = newNodeID();
            // Zero-padding keeps text order equal to list order: index 12 gives "a000012", after
            // "a000009".
            db.run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, x, y, "
                                  "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, library->space()->id, parent, toText(kind), QStringLiteral("Card %1").arg(i),
                    QStringLiteral("a%1").arg(i, 6, 10, QLatin1Char('0')), points[i].x(), points[i].y(), Date::now(),
                    Date::now()});
            ids.append(id);
        }
    });
    refresh();
    return ids;
}

void CanvasFixture::showTopLevel(QSizeF viewport)
{
    model->setViewport(viewport);
    model->moveCamera({0, 0, 1}, false, std::nullopt);
    settle();
}

void CanvasFixture::settle()
{
    // The cap turns a model that never settles into a failure instead of a hang.
    for (int i = 0; i < 1000 && !model->pending().isEmpty(); ++i) model->frameTick();
    // A failure here leaves only this function; the caller continues.
    ASSERT_TRUE(model->pending().isEmpty());
}

QStringList CanvasFixture::drawnIDs() const
{
    QStringList ids;
    for (const DrawnCard& card : model->cards()) ids.append(card.id());
    return ids;
}

} // namespace corbelia::test
