#include "library/EarlySnapshot.h"

#include "library/SQLite.h"

#include <QFileInfo>
#include <utility>
#include <vector>

namespace corbelia {

namespace {

// Changes whenever another connection has committed to the database since
// this one last asked, and only then.
std::optional<qint64> dataVersion(SQLite& db)
{
    const std::vector<qint64> version =
        db.query<qint64>(QStringLiteral("PRAGMA data_version"), {}, [](SQLite::Statement& s) { return s.int_(0); });
    if (version.empty()) return std::nullopt;
    return version.front();
}

// The smallest file that holds a database: its header. A shorter one is a
// new database to SQLite, which its first connection would write.
constexpr qint64 headerSize = 100;

} // namespace

EarlySnapshot::EarlySnapshot(const QString& databasePath, QThreadPool* helpers)
    : m_path(databasePath)
{
    const QFileInfo file(databasePath);
    if (!file.isFile() || file.size() < headerSize) return;
    m_reader = std::thread([this, helpers] {
        try {
            m_db = std::make_unique<SQLite>(m_path, SQLite::Sharing::oneThreadAtATime, SQLite::Opening::existingOnly);
            // Asked before the read's own transaction begins: a commit between
            // the two also tells as a change, and the open reads again.
            m_version = dataVersion(*m_db);
            m_snapshot = LibrarySnapshot::read(*m_db, helpers);
        } catch (const SQLite::Failure&) {
            // Nothing read: the open reads again, and reports what it finds.
        }
    });
}

EarlySnapshot::~EarlySnapshot()
{
    if (m_reader.joinable()) m_reader.join();
}

std::optional<LibrarySnapshot> EarlySnapshot::take(const QString& databasePath)
{
    if (m_reader.joinable()) m_reader.join();
    std::optional<LibrarySnapshot> snapshot = std::exchange(m_snapshot, std::nullopt);
    if (!snapshot || !m_version || !m_db || databasePath != m_path) return std::nullopt;
    // A file put in the read one's place (a restore, a sync tool's rename)
    // is another database, whose commits this connection never sees.
    if (m_db->fileGone()) return std::nullopt;
    try {
        if (dataVersion(*m_db) != m_version) return std::nullopt;
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
    return snapshot;
}

} // namespace corbelia
