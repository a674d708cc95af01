#include "library/KeptConnection.h"

#include "library/SQLite.h"

namespace corbelia {

KeptConnection::KeptConnection(SQLite::Sharing sharing) : m_sharing(sharing) {}
KeptConnection::~KeptConnection() = default;

SQLite* KeptConnection::get(const QString& path)
{
    if (m_db && m_path == path) return m_db.get();
    reset();
    try {
        m_db = std::make_unique<SQLite>(path, m_sharing, SQLite::Opening::existingOnly);
        m_path = path;
    } catch (const SQLite::Failure&) {
        return nullptr;
    }
    return m_db.get();
}

void KeptConnection::reset()
{
    m_db.reset();
    m_path.clear();
}

} // namespace corbelia
