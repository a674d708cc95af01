#pragma once

#include "library/Library.h"
#include "library/Upkeep.h"
#include "library/SQLite.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

namespace corbelia::test {

// The shown button under `root` that a screen reader names `name` (a link
// of an editor's notice, a button of its find bar), or none.
inline QAbstractButton* buttonNamed(const QWidget& root, const QString& name)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        const QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(button);
        if (button->isVisible() && seen && seen->text(QAccessible::Name) == name) return button;
    }
    return nullptr;
}

// The process's shared library, opened once in a temporary folder of its
// own: the edit session and the drafts reach the library as the
// application's one library.
inline Library& textLibrary()
{
    static Library* opened = [] {
        static QTemporaryDir dir;
        qputenv("CORBELIA_LIBRARY", QFile::encodeName(dir.path()));
        Library::shared().open();
        Upkeep::waitForUpkeep();
        return &Library::shared();
    }();
    return *opened;
}

// A file item of the shared library whose file holds `bytes`.
inline Node addTextFile(const QString& title, const QByteArray& bytes)
{
    Library& lib = textLibrary();
    Node node;
    node.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    node.spaceID = lib.space()->id;
    node.kind = NodeKind::file;
    node.title = title;
    node.path = QStringLiteral("My Space/") + node.id.left(8) + u'/' + title;
    node.position = lib.nextOrderKey(std::nullopt);
    node.createdAt = node.updatedAt = Date::now();
    node.byteSize = bytes.size();
    const QString path = lib.root() + u'/' + *node.path;
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, bytes);
    lib.db()->transaction([&] { Library::insertNodeRows(std::span<const Node>(&node, 1), *lib.db()); });
    lib.refresh();
    return lib.node(node.id).value_or(node);
}

} // namespace corbelia::test
