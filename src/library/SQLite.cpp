#include "library/SQLite.h"

#include "platform/Unicode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace corbelia {

SQLite::Failure::Failure(Kind kind, QString message, QString sql, bool busy, bool readOnly)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_sql(std::move(sql))
    , m_what(description().toUtf8())
    , m_busy(busy)
    , m_readOnly(readOnly)
{
}

QString SQLite::Failure::description() const
{
    switch (m_kind) {
    case Kind::open: return QStringLiteral("open: ") + m_message;
    case Kind::prepare: return QStringLiteral("prepare: ") + m_message + QStringLiteral(" — ") + m_sql;
    case Kind::step: return QStringLiteral("step: ") + m_message;
    case Kind::gone: return QStringLiteral("gone: ") + m_message;
    }
    return m_message;
}

namespace {

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// SQLITE_READONLY and its extended codes share the low byte. A disk the
// system remounted read-only under an open connection (ext4's
// errors=remount-ro) answers its writes with EROFS, which SQLite reports as
// an input or output error. The system's error number tells it when SQLite
// kept it; the rollback after a failed write often leaves none, and the
// disk is not marked read-only until its remount has run. So the disk is
// asked at the failure: a nameless file made in the database's folder (it
// leaves nothing behind) is refused the same way.
bool isReadOnly(int rc, sqlite3* handle)
{
    if ((rc & 0xff) == SQLITE_READONLY) return true;
    if ((rc & 0xff) != SQLITE_IOERR) return false;
    if (sqlite3_system_errno(handle) == EROFS) return true;
    const char* file = sqlite3_db_filename(handle, "main");
    if (!file || !*file) return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).path());
    const int probe = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    return errno == EROFS;
}

// How long a statement waits for another connection's lock before it fails.
constexpr int busyTimeoutMs = 3000;

void ulowerFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char* text = sqlite3_value_text(argv[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QByteArray out = ulower(QString::fromUtf8(reinterpret_cast<const char*>(text), bytes)).toUtf8();
    sqlite3_result_text(context, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// Before any commit: a file that is gone turns the commit into a rollback.
int refuseCommitWhenGone(void* connection)
{
    return static_cast<SQLite*>(connection)->fileGone() ? 1 : 0;
}

} // namespace

SQLite::SQLite(const QString& path, Sharing sharing, Opening opening)
{
    const QByteArray file = path.toUtf8();
    const int locking = sharing == Sharing::threads ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    const int making = opening == Opening::createIfMissing ? SQLITE_OPEN_CREATE : 0;
    const int rc = sqlite3_open_v2(file.constData(), &m_handle, SQLITE_OPEN_READWRITE | making | locking, nullptr);
    if (rc != SQLITE_OK) {
        QString message = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        throw Failure(Failure::Kind::open, message);
    }
    sqlite3_busy_timeout(m_handle, busyTimeoutMs);
    try {
        // Connections that open a new database in the same moment each read its header and then write it to turn
        // on the write-ahead log. SQLite answers all but one busy at once rather than let them wait on each other,
        // so a busy answer here is tried again until the busy timeout: by then the winner has made the change.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Temporary storage in memory: a statement with triggers keeps a journal of the pages it changes, and once
            // one outgrows 64 KiB SQLite moves it to a file for the rest of the transaction, two writes a page for
            // every later row of a large batch.
            char* error = nullptr;
            const int rc = sqlite3_exec(m_handle,
                                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                                        "PRAGMA journal_size_limit=4194304; PRAGMA temp_store=MEMORY;",
                                        nullptr, nullptr, &error);
            if (rc == SQLITE_OK) break;
            QString message = error ? QString::fromUtf8(error) : errorMessage();
            sqlite3_free(error);
            if ((rc & 0xff) != SQLITE_BUSY || waited.elapsed() >= busyTimeoutMs)
                throw Failure(Failure::Kind::step, message);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (...) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        throw;
    }
    sqlite3_create_function_v2(m_handle, "ulower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ulowerFunction,
                               nullptr, nullptr, nullptr);
    // Every write ends in a commit, the connection's own transactions and
    // single statements alike: there the file is checked before it lasts.
    sqlite3_commit_hook(m_handle, refuseCommitWhenGone, this);
}

SQLite::~SQLite()
{
    if (m_handle) sqlite3_close_v2(m_handle);
}

QString SQLite::errorMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_handle));
}

bool SQLite::fileGone()
{
    if (m_fileGone) return true;
    // A stat of the path, compared with the file the connection holds open;
    // a database in memory has no file and never moves.
    int moved = 0;
    if (sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        m_fileGone = true;
    return m_fileGone;
}

void SQLite::refuseWhenGone()
{
    if (m_fileGone)
        throw Failure(Failure::Kind::gone, QStringLiteral("the database file was removed while it was open"));
}

void SQLite::exec(const QString& sql)
{
    char* error = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_handle, text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        QString message = error ? QString::fromUtf8(error) : errorMessage();
        sqlite3_free(error);
        refuseWhenGone();
        throw Failure(Failure::Kind::step, message, {}, isBusy(rc), isReadOnly(rc, m_handle));
    }
}

std::unique_ptr<SQLite::Statement> SQLite::prepare(const QString& sql)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_handle, text.constData(), -1, &raw, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        throw Failure(Failure::Kind::prepare, errorMessage(), sql);
    }
    if (!raw) // text with no statement in it (empty, or only a comment)
        throw Failure(Failure::Kind::prepare, QStringLiteral("no statement"), sql);
    return std::make_unique<Statement>(raw, *this);
}

void SQLite::run(const QString& sql, const Values& values)
{
    std::unique_ptr<Statement> s = prepare(sql);
    s->bind(values);
    s->run();
}

void SQLite::transaction(const std::function<void()>& body)
{
    if (!sqlite3_get_autocommit(m_handle)) {
        body();
        return;
    }
    // Refused before the body runs, so that nothing it does beside the
    // database (a file moved, say) happens for a write that cannot last.
    if (fileGone()) refuseWhenGone();
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
    } catch (...) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
    try {
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

SQLite::Statement::~Statement()
{
    sqlite3_finalize(m_raw);
}

void SQLite::Statement::bind(const Values& values)
{
    sqlite3_reset(m_raw);
    sqlite3_clear_bindings(m_raw);
    int index = 1;
    for (const Value& value : values) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    sqlite3_bind_null(m_raw, index);
                } else if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray utf8 = v.toUtf8();
                    sqlite3_bind_text(m_raw, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    sqlite3_bind_int64(m_raw, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    sqlite3_bind_double(m_raw, index, v);
                } else if constexpr (std::is_same_v<T, bool>) {
                    sqlite3_bind_int(m_raw, index, v ? 1 : 0);
                } else if constexpr (std::is_same_v<T, Date>) {
                    sqlite3_bind_double(m_raw, index, v.seconds);
                } else if constexpr (std::is_same_v<T, QByteArray>) {
                    // A non-null pointer even for empty bytes: a zero-length BLOB, never NULL.
                    static const char empty = 0;
                    sqlite3_bind_blob(m_raw, index, v.isEmpty() ? &empty : v.constData(), static_cast<int>(v.size()),
                                      SQLITE_TRANSIENT);
                }
            },
            value.storage());
        ++index;
    }
}

bool SQLite::Statement::step()
{
    const int rc = sqlite3_step(m_raw);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_db.refuseWhenGone();
    throw Failure(Failure::Kind::step, m_db.errorMessage(), {}, isBusy(rc), isReadOnly(rc, m_db.handle()));
}

void SQLite::Statement::run()
{
    while (step()) {
    }
}

bool SQLite::Statement::isNull(int column) const
{
    return sqlite3_column_type(m_raw, column) == SQLITE_NULL;
}

std::optional<QString> SQLite::Statement::text(int column) const
{
    if (isNull(column)) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_raw, column));
    const int n = sqlite3_column_bytes(m_raw, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

QString SQLite::Statement::string(int column) const
{
    return text(column).value_or(QString());
}

qint64 SQLite::Statement::int_(int column) const
{
    return sqlite3_column_int64(m_raw, column);
}

std::optional<qint64> SQLite::Statement::int64(int column) const
{
    if (isNull(column)) return std::nullopt;
    return sqlite3_column_int64(m_raw, column);
}

double SQLite::Statement::double_(int column) const
{
    return sqlite3_column_double(m_raw, column);
}

std::optional<Date> SQLite::Statement::date(int column) const
{
    if (isNull(column)) return std::nullopt;
    return Date{sqlite3_column_double(m_raw, column)};
}

std::optional<QByteArray> SQLite::Statement::data(int column) const
{
    if (isNull(column)) return std::nullopt;
    const void* p = sqlite3_column_blob(m_raw, column);
    const int n = sqlite3_column_bytes(m_raw, column);
    if (!p || n == 0) return QByteArray("");
    return QByteArray(static_cast<const char*>(p), n);
}

} // namespace corbelia
