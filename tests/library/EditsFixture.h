/*
 * Gives each test a library of its own in a temporary folder, with ways to fill it and to question
 * it. SetUp() opens the library and lets upkeep finish. After that add() writes the row and the
 * file on disk, and store() reloads, so the library in memory always follows the last row put in.
 * Some helpers read that loaded state and others ask the database directly, which lets a test tell
 * a change that was stored from one that is only in memory.
 */
#pragma once

#include "interface/InterfaceServices.h"
#include "library/Library.h"
#include "library/Upkeep.h"
#include "library/SQLite.h"
#include "platform/UndoManager.h"
#include "search/WorkspaceIndex.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace corbelia::test {

// A real library in a temporary folder, opened the way the application
// opens it, with helpers that put items and files into it.
class EditsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setToolServer(false);
        // Both registrations come before the library is made, so they are in place when open()
        // runs.
        WorkspaceIndex::registerWithLibrary();
        InterfaceServices::registerWithLibrary();
        ASSERT_TRUE(dir.isValid());
        lib = std::make_unique<Library>(dir.path());
        lib->open();
        ASSERT_NE(lib->db(), nullptr) << lib->loadError().value_or(QString()).toStdString();
        Upkeep::waitForUpkeep(); // its first upgrade rewrites page texts
        ASSERT_TRUE(lib->space());
    }
    void TearDown() override
    {
        // The test framework calls TearDown() even when an assertion ended SetUp() early, so there
        // may be no library here.
        if (lib) lib->waitForPageWrites();
        lib.reset();
    }

    QString root() const { return QDir::cleanPath(dir.path()); }
    QString abs(const QString& rel) const { return root() + u'/' + rel; }
    bool exists(const QString& rel) const { return QFileInfo::exists(abs(rel)); }
    SQLite& db() { return *lib->db(); }

    // Returns nothing because ASSERT_TRUE can only be used in a void function; a failure ends this
    // helper, not its caller.
    void makeFile(const QString& rel, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(abs(rel)).path());
        ASSERT_TRUE(writeFile(abs(rel), bytes));
    }

    // Stores a node row, makes its file or folder when it has a relative
    // path, and reloads the library.
    Node add(NodeKind kind, const QString& title, const std::optional<QString>& parent,
             const std::optional<QString>& path = std::nullopt, double x = 0, double y = 0)
    {
        Node n;
        n.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        n.spaceID = lib->space()->id;
        n.parentID = parent;
        n.kind = kind;
        n.title = title;
        n.x = x;
        n.y = y;
        n.position = lib->nextOrderKey(parent);
        n.path = path;
        n.createdAt = n.updatedAt = Date::now();
        // An absolute path stands for a file outside the library: only the row is stored, and the
        // test has to make the file itself.
        if (path && !path->startsWith(u'/')) {
            if (kind == NodeKind::folder)
                QDir().mkpath(abs(*path));
            else
                makeFile(*path);
        }
        return store(n);
    }
    Node store(const Node& n)
    {
        db().transaction([&] { Library::insertNodeRows(std::span<const Node>(&n, 1), db()); });
        lib->refresh();
        // Hands back the node as the library loaded it, not the one passed in.
        return *lib->node(n.id);
    }

    // My Space/Plans with a.txt, and 2024/b.txt one level down.
    struct PlansTree {
        Node plans, a, sub, b;
    };
    PlansTree addPlansTree()
    {
        // Parents come before children, because each child needs the id that add() returned for
        // its parent.
        PlansTree t;
        t.plans = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
        t.a = add(NodeKind::file, QStringLiteral("a.txt"), t.plans.id, QStringLiteral("My Space/Plans/a.txt"));
        t.sub = add(NodeKind::folder, QStringLiteral("2024"), t.plans.id, QStringLiteral("My Space/Plans/2024"));
        t.b = add(NodeKind::file, QStringLiteral("b.txt"), t.sub.id, QStringLiteral("My Space/Plans/2024/b.txt"));
        return t;
    }

    bool hasNoParent(const QString& id)
    {
        auto rows = db().query<bool>(QStringLiteral("SELECT parent_id IS NULL FROM nodes WHERE id = ?"), {id},
                                     [](SQLite::Statement& s) { return s.int_(0) != 0; });
        // False means either that the node has a parent or that there is no such row.
        return !rows.empty() && rows.front();
    }

    std::optional<QString> storedPath(const QString& id)
    {
        auto rows = db().query<std::optional<QString>>(QStringLiteral("SELECT path FROM nodes WHERE id = ?"), {id},
                                                       [](SQLite::Statement& s) { return s.text(0); });
        // A missing row and a row whose path is null both give nullopt.
        return rows.empty() ? std::nullopt : rows.front();
    }
    // The node must be in the loaded library; one without a path gives an empty string.
    QString pathOf(const QString& id) const { return lib->node(id)->path.value_or(QString()); }

    // Makes every later statement of the main connection that matches fail.
    void failWhen(const QString& event, const QString& condition)
    {
        // Numbers the triggers injected_1, injected_2 and so on, so that one connection can hold
        // several. Both texts go in through a single arg() call, so a percent sign followed by a
        // digit in the event is not taken for a placeholder.
        static int n = 0;
        db().exec(QStringLiteral("CREATE TEMP TRIGGER injected_%1 BEFORE %2 ON nodes WHEN %3 BEGIN SELECT "
                                 "RAISE(ABORT, 'injected failure'); END")
                      .arg(++n)
                      .arg(event, condition));
    }

    // Closes the undo group of the edit just made, as the event loop would.
    void endEdit() { lib->undo().closeEventGroup(); }
    int undoSteps()
    {
        // Without this the last edit could still sit in an open group and be missing from the
        // count.
        endEdit();
        return lib->undo().undoCount();
    }

    // Declared before the library so that it is destroyed after it, and the folder is not removed
    // under an open database.
    QTemporaryDir dir;
    std::unique_ptr<Library> lib;
};

} // namespace corbelia::test
