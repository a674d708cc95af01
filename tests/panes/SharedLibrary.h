#pragma once

#include "library/Library.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {

// The process-wide library, opened on a fresh folder: the panes and the
// Move-to dialog reach the library only through Library::shared(). Each
// test runs in a process of its own, so each gets its own library.
class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new item, as the library holds it after the step closed.
    Node add(NodeKind kind, const QString& title, const std::optional<QString>& parent = std::nullopt);
    Library& library() { return Library::shared(); }

    QTemporaryDir dir;
};

} // namespace corbelia::test
