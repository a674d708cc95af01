#pragma once

#include "library/Library.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {

// The process-wide library, which the tests hand to the panes, the Move-to
// dialog and the link screens: Library::shared() is made once, on the first
// folder it is given. So every test of a process uses one folder, and each
// starts from a library emptied of what the tests before it left.
class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new item, as the library holds it after the step closed.
    Node add(NodeKind kind, const QString& title, const std::optional<QString>& parent = std::nullopt);
    Library& library() { return Library::shared(); }

    // A folder of the test's own, outside the library.
    QTemporaryDir dir;

private:
    // Takes the library back to a new one's state: no items, no files in its
    // space folder or data folders, no undo steps.
    void empty();
};

} // namespace corbelia::test
