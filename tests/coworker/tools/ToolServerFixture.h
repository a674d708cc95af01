#pragma once

#include "coworker/tools/CoworkerMCP.h"
#include "library/Library.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace corbelia::test {

// A tool server in this process on a fresh library in a temporary folder,
// as `corbelia --mcp` runs it: the library opened without its lock, and the
// turn's change log in a private folder.
class ToolServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes a new server, reading the environment again.
    void restartServer();

    CoworkerMCP::Reply call(const QString& tool, const QJsonObject& arguments = {});
    // The text of a call that must succeed, or of one that must fail.
    QString ok(const QString& tool, const QJsonObject& arguments = {});
    QString refused(const QString& tool, const QJsonObject& arguments = {});

    QString addNode(NodeKind kind, const QString& title, const std::optional<QString>& parent = std::nullopt,
                    double x = 0, double y = 0);
    void trashNode(const QString& id);
    QList<QJsonObject> logRecords() const;
    // Notifications of a changed library seen so far.
    int changes() const { return *m_changes; }
    // Waits until `count` notifications arrived.
    bool waitForChanges(int count);

    QTemporaryDir dir;
    QString root;
    QString undoPath;
    std::unique_ptr<Library> library;
    std::unique_ptr<CoworkerMCP> server;

private:
    std::shared_ptr<int> m_changes = std::make_shared<int>(0);
    std::unique_ptr<QObject> m_listener;
};

} // namespace corbelia::test
