#pragma once

#include "library/KeptConnection.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class Library;
class SQLite;

// Earlier versions of each page (its document and icon) kept in the table
// page_history within fixed limits, so that a page's own undo history reaches
// back across relaunches. Writes run on the journal queue on a connection of
// their own; reads run on the main connection on the main thread.
class PageHistory {
public:
    // One version: the page document (JSON text) and its icon.
    struct Version {
        QString doc;
        std::optional<QString> icon;
        bool operator==(const Version&) const = default;
    };

    // One writer's own connection to the library database, opened on the
    // queue by its first write and kept; another path opens it afresh.
    using Connection = KeptConnection;

    // The shared transaction helper of the queue's writers: runs `body` in
    // BEGIN IMMEDIATE ... COMMIT on the holder's connection, opening it first;
    // a failure is rolled back and logged after `label`. Never throws.
    static void inTransaction(const QString& path, const std::function<void(SQLite&)>& body, Connection& connection,
                              const QString& label);

    // Reads (main thread, main connection): the page's versions in order.
    static std::vector<Version> versions(Library& library, const QString& page);
    // Enqueues `body` on the journal queue on the page history's connection.
    static void write(Library& library, const QString& page, std::function<void(SQLite&)> body);

    // Bodies (on the queue); each throws SQLite::Failure.
    static void append(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon);
    static void appendAfterBase(SQLite& db, const QString& page, const std::optional<Version>& base,
                                const QString& doc, const std::optional<QString>& icon);
    static void reset(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon);
    static void dropAfter(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon);
    static void rewrite(SQLite& db, const QString& page, const QString& doc, const std::optional<QString>& icon,
                        const QString& to);
    // (total bytes, number of versions) of the page.
    static std::pair<qint64, qint64> usage(SQLite& db, const QString& page);

    static constexpr qint64 versionLimit = 4194304; // bytes of one document
    static constexpr int versionsPerPage = 40;
    static constexpr qint64 pageLimit = 8388608;
    static constexpr qint64 totalLimit = 33554432;
};

} // namespace corbelia
