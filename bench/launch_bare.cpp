// The least a launch on a library can cost: a Qt Widgets program that opens
// the library's database, reads every row of its items and pages into memory
// and keeps them, and paints one frame of a window of the given size. It
// writes "bare first frame" on standard error right after that frame, and
// then waits to be ended. Run by bench_launch beside the application.
//   launch_bare DATABASE WIDTH HEIGHT
#include <QApplication>
#include <QByteArray>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sqlite3.h>
#include <variant>
#include <vector>

namespace {

// A cell as SQLite holds it, read by its own type, so that SQLite turns no
// number into text on the way.
using Cell = std::variant<std::monostate, qint64, double, QByteArray>;
using Row = std::vector<Cell>;

// Every cell of every row of `sql`.
std::vector<Row> readAll(sqlite3* db, const char* sql)
{
    std::vector<Row> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return rows;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(statement, c);
            if (type == SQLITE_INTEGER)
                row.emplace_back(qint64(sqlite3_column_int64(statement, c)));
            else if (type == SQLITE_FLOAT)
                row.emplace_back(sqlite3_column_double(statement, c));
            else if (type == SQLITE_NULL)
                row.emplace_back();
            else
                row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                            sqlite3_column_bytes(statement, c)));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

class Frame : public QWidget {
public:
    explicit Frame(qsizetype items)
        : m_items(items)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_items) + QStringLiteral(" items"));
        if (m_told) return;
        m_told = true;
        QTimer::singleShot(0, [] {
            std::fputs("bare first frame\n", stderr);
            std::fflush(stderr);
        });
    }

private:
    qsizetype m_items;
    bool m_told = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    const std::vector<Row> nodes = readAll(db, "SELECT * FROM nodes");
    const std::vector<Row> pages = readAll(db, "SELECT * FROM pages");
    Frame frame(qsizetype(nodes.size()));
    frame.resize(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    frame.show();
    const int status = app.exec();
    sqlite3_close(db);
    return status + int(pages.size() > nodes.size());
}
