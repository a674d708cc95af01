#pragma once

#include "app/RootView.h"
#include "interface/InterfaceServices.h"
#include "library/Library.h"
#include "library/Node.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {

// A node of the in-memory library, titled with its id.
inline Node makeNode(const QString& id, NodeKind kind, const std::optional<QString>& parent = std::nullopt)
{
    Node n;
    n.id = id;
    n.kind = kind;
    n.parentID = parent;
    n.title = id;
    return n;
}

// The application's one window over the test library, shown and with its
// library open, the first-run sheet kept away (a new library raises it), as
// a suite of window tests opens it once. The caller deletes it.
inline RootView* openTestWindow()
{
    InterfaceServices::registerWithLibrary(); // as the application does at start-up
    Defaults::shared().set("onboarded." + Library::shared().root(), true);
    auto* root = new RootView;
    root->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
    EXPECT_TRUE(waitUntil([] { return Library::shared().db() != nullptr; }));
    return root;
}

} // namespace corbelia::test
