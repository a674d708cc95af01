#pragma once

#include "library/Library.h"
#include "library/SQLite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace corbelia::test {

// A fresh library in a temporary folder, opened with its whole schema.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Inserts a node row through the library's connection and returns its id.
    QString insertNode(const QString& id, const std::optional<QString>& parent, NodeKind kind, const QString& title,
                       const QString& position, const std::optional<QString>& path = std::nullopt);
    // Re-reads the database into the model.
    void refresh() { library->refresh(); }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<Library> library;
};

} // namespace corbelia::test
