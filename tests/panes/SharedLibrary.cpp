#include "SharedLibrary.h"

#include "interface/InterfaceServices.h"
#include "interface/Toasts.h"
#include "pages/PageServices.h"
#include "platform/UndoManager.h"

#include <QDir>

namespace corbelia::test {

void SharedLibrary::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/Library");
    ASSERT_TRUE(QDir().mkpath(root));
    qputenv("CORBELIA_LIBRARY", root.toUtf8());
    InterfaceServices::registerWithLibrary();
    PageServices::registerWithLibrary();
    library().open();
    ASSERT_TRUE(library().db()) << library().loadError().value_or(QString()).toStdString();
    Library::waitForUpkeep();
    Toasts::shared().resetForTesting();
}

void SharedLibrary::TearDown()
{
    Toasts::shared().resetForTesting();
}

Node SharedLibrary::add(NodeKind kind, const QString& title, const std::optional<QString>& parent)
{
    const std::optional<Node> made = library().newNode(kind, title, parent, QPointF(0, 0));
    EXPECT_TRUE(made);
    library().undo().closeEventGroup();
    return made ? *library().node(made->id) : Node{};
}

} // namespace corbelia::test
