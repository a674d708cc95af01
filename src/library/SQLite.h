#pragma once

#include "platform/Date.h"
#include "platform/SlimOptional.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corbelia {

// One SQLite connection with the application's fixed settings (WAL, a 3000 ms
// busy timeout, foreign keys, a capped journal) and the SQL function ulower.
// No statement cache, no pool, no lock of its own: each worker has its own
// connection. Transactions nest by joining an open one.
class SQLite {
public:
    // The one error type of database work.
    class Failure : public std::exception {
    public:
        // `gone`: the database's file was removed or moved away while the
        // connection had it open, and the write was refused.
        enum class Kind { open, prepare, step, gone };
        Failure(Kind kind, QString message, QString sql = {}, bool busy = false, bool readOnly = false);
        Kind kind() const { return m_kind; }
        // Another connection held the database for longer than the busy
        // wait: the same work may well succeed later.
        bool busy() const { return m_busy; }
        // The database cannot be written at all (a read-only disk, a file
        // opened for reading only): trying again cannot help.
        bool readOnly() const { return m_readOnly; }
        const QString& message() const { return m_message; }
        const QString& sql() const { return m_sql; }
        QString description() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        Kind m_kind;
        QString m_message;
        QString m_sql;
        QByteArray m_what;
        bool m_busy = false;
        bool m_readOnly = false;
    };

    // One bound value; its dynamic type decides how it binds.
    class Value {
    public:
        using Storage = std::variant<std::monostate, QString, qint64, double, bool, Date, QByteArray>;
        Value() = default;
        Value(std::nullptr_t) {}
        Value(std::nullopt_t) {}
        Value(const QString& v) : m_v(v) {}
        Value(const char* v) : m_v(QString::fromUtf8(v)) {}
        Value(int v) : m_v(static_cast<qint64>(v)) {}
        Value(long v) : m_v(static_cast<qint64>(v)) {}
        Value(long long v) : m_v(static_cast<qint64>(v)) {}
        Value(unsigned v) : m_v(static_cast<qint64>(v)) {}
        Value(unsigned long v) : m_v(static_cast<qint64>(v)) {}
        Value(unsigned long long v) : m_v(static_cast<qint64>(v)) {}
        Value(double v) : m_v(v) {}
        Value(bool v) : m_v(v) {}
        Value(Date v) : m_v(v) {}
        Value(const QByteArray& v) : m_v(v) {}
        template <typename T>
        Value(const std::optional<T>& v)
        {
            if (v) *this = Value(*v);
        }
        template <typename T>
        Value(const SlimOptional<T>& v)
        {
            if (v) *this = Value(*v);
        }
        const Storage& storage() const { return m_v; }

    private:
        Storage m_v;
    };
    using Values = std::vector<Value>;

    class Statement {
    public:
        Statement(sqlite3_stmt* raw, SQLite& db) : m_raw(raw), m_db(db) {}
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        sqlite3_stmt* raw() const { return m_raw; }
        void bind(const Values& values);
        bool step();
        void run();

        std::optional<QString> text(int column) const;
        QString string(int column) const;
        qint64 int_(int column) const;
        std::optional<qint64> int64(int column) const;
        double double_(int column) const;
        std::optional<Date> date(int column) const;
        std::optional<QByteArray> data(int column) const;
        bool isNull(int column) const;

    private:
        sqlite3_stmt* m_raw;
        SQLite& m_db;
    };

    // Who may use a connection. Most are handed between threads, so each
    // call takes the connection's lock; a connection that only one thread
    // at a time uses skips it, which a read of 100,000 rows feels.
    enum class Sharing { threads, oneThreadAtATime };
    // Whether opening makes the file. Only the library's own open makes its
    // database; the connections opened beside it afterwards (readers, pool
    // work, the disk watch) open what is there, so that one opened while the
    // data folder is being removed does not put an empty database back.
    enum class Opening { createIfMissing, existingOnly };

    explicit SQLite(const QString& path, Sharing sharing = Sharing::threads,
                    Opening opening = Opening::createIfMissing);
    ~SQLite();
    SQLite(const SQLite&) = delete;
    SQLite& operator=(const SQLite&) = delete;

    sqlite3* handle() const { return m_handle; }

    void exec(const QString& sql);
    std::unique_ptr<Statement> prepare(const QString& sql);
    void run(const QString& sql, const Values& values = {});
    template <typename T>
    std::vector<T> query(const QString& sql, const Values& values, const std::function<T(Statement&)>& row)
    {
        std::unique_ptr<Statement> s = prepare(sql);
        s->bind(values);
        std::vector<T> out;
        while (s->step()) out.push_back(row(*s));
        return out;
    }
    // Runs `body` in BEGIN IMMEDIATE ... COMMIT; joins a transaction already open.
    void transaction(const std::function<void()>& body);
    QString errorMessage() const;

    // Whether the file this connection opened is no longer at its path (its
    // folder deleted, or moved away): what is written then lives on only in
    // a file no later open finds. Once gone, the connection refuses every
    // write with a Failure of the kind `gone`, even if a file of the same
    // name turns up again. Any thread.
    bool fileGone();

private:
    // Throws the refusal of a write once the file is gone.
    void refuseWhenGone();

    sqlite3* m_handle = nullptr;
    std::atomic<bool> m_fileGone = false;
};

} // namespace corbelia
