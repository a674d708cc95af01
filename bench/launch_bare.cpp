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
#include <vector>

namespace {

using Row = std::vector<QByteArray>;

// Every column of every row of `sql`, as the bytes SQLite holds.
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
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
            row.emplace_back(bytes, sqlite3_column_bytes(statement, c));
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
