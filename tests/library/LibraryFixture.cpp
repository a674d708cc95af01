/*
 * Builds a fresh library on disk before each test and drops it afterwards; rows that tests insert
 * go straight to the database, so the model shows them only after refresh().
 */
#include "LibraryFixture.h"

#include "interface/InterfaceServices.h"
#include "library/Upkeep.h"
#include "search/WorkspaceIndex.h"

#include <QDir>

namespace corbelia::test {

void LibraryFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    WorkspaceIndex::registerWithLibrary();
    InterfaceServices::registerWithLibrary();
    root = dir.path() + QStringLiteral("/Library");
    ASSERT_TRUE(QDir().mkpath(root));
    library = std::make_unique<Library>(root);
    library->open();
    // A fatal failure here makes gtest skip the test body, so tests can use db() unchecked.
    ASSERT_TRUE(library->db()) << library->loadError().value_or(QString()).toStdString();
    Upkeep::waitForUpkeep(); // its first upgrade rewrites page texts
}

void LibraryFixture::TearDown()
{
    // Harmless when SetUp stopped early and the pointer is still null; the folder itself goes
    // later, with dir.
    library.reset();
}

QString LibraryFixture::insertNode(const QString& id, const std::optional<QString>& parent, NodeKind kind,
                                   const QString& title, const QString& position, const std::optional<QString>& path)
{
    // The two Date::now() calls are separate, so created_at and updated_at may differ slightly.
    library->db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, path, "
                                      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {id, library->space() ? library->space()->id : QStringLiteral("s"), parent, toText(kind), title,
                        position, path, Date::now(), Date::now()});
    return id;
}

} // namespace corbelia::test
