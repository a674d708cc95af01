#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corbelia {

// The rows as the reading thread copies them out of SQLite for the threads
// that decode them: per column, none or a text's bytes or a number,
// read exactly as the column's kind asks (sqlite3_value_text, _double or
// _int64, whatever the stored type). A chunk is filled and emptied many
// times, so a load allocates a few of them, not one per row.
class RowChunk {
public:
    // The statement whose rows a chunk holds.
    static constexpr const char* nodesSelect =
        "SELECT id, space_id, parent_id, kind, title, icon, color, x, y, position, path, created_at, updated_at, "
        "deleted_at,\n"
        "       mime, byte_size, width, height, url FROM nodes";
    static constexpr int columns = 19;
    static constexpr size_t rowsPerChunk = 512;

    struct Bytes {
        uint32_t offset;
        uint32_t size;
    };
    struct Cell {
        bool null = true;
        union {
            double real;
            qint64 integer;
            Bytes text;
        };
    };

    size_t size() const { return m_cells.size() / columns; }
    bool isFull() const { return size() == rowsPerChunk; }
    bool isEmpty() const { return m_cells.empty(); }
    void clear()
    {
        m_cells.clear();
        m_used = 0;
    }

    // Copies the statement's present row.
    void add(sqlite3_stmt* s)
    {
        if (m_cells.capacity() == 0) m_cells.reserve(rowsPerChunk * columns);
        const size_t first = m_cells.size();
        m_cells.resize(first + columns);
        addColumns(s, m_cells.data() + first, std::make_integer_sequence<int, columns>());
    }

    // Column `i` of row `row`.
    bool isNull(size_t row, int i) const { return cell(row, i).null; }
    std::string_view bytes(size_t row, int i) const
    {
        const Cell& c = cell(row, i);
        if (c.null) return std::string_view("", 0);
        return std::string_view(m_bytes.data() + c.text.offset, c.text.size);
    }
    std::optional<QString> optionalText(size_t row, int i) const
    {
        if (isNull(row, i)) return std::nullopt;
        const std::string_view b = bytes(row, i);
        return QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    }
    QString text(size_t row, int i) const { return optionalText(row, i).value_or(QString()); }
    std::optional<double> optionalReal(size_t row, int i) const
    {
        if (isNull(row, i)) return std::nullopt;
        return cell(row, i).real;
    }
    double real(size_t row, int i) const { return optionalReal(row, i).value_or(0.0); }
    std::optional<qint64> optionalInteger(size_t row, int i) const
    {
        if (isNull(row, i)) return std::nullopt;
        return cell(row, i).integer;
    }

private:
    enum class Kind { text, real, integer };
    // The columns of nodesSelect, in its order.
    static constexpr Kind kindOfColumn(int i)
    {
        switch (i) {
        case 7: case 8: case 11: case 12: case 13: return Kind::real;
        case 15: case 16: case 17: return Kind::integer;
        default: return Kind::text;
        }
    }

    // Each column read as its kind asks, in a row of code of its own: the
    // reading thread is the longer half of a load, and this is its share
    // beside SQLite's own.
    template <int... I>
    void addColumns(sqlite3_stmt* s, Cell* cells, std::integer_sequence<int, I...>)
    {
        (addColumn<I>(s, cells[I]), ...);
    }
    template <int I>
    void addColumn(sqlite3_stmt* s, Cell& cell)
    {
        sqlite3_value* v = sqlite3_column_value(s, I);
        if constexpr (kindOfColumn(I) == Kind::text) {
            // No bytes for NULL, and for a text SQLite cannot give (an
            // empty BLOB, say), which reads as empty.
            const auto* p = static_cast<const char*>(static_cast<const void*>(sqlite3_value_text(v)));
            if (!p) {
                cell.null = sqlite3_value_type(v) == SQLITE_NULL;
                cell.text = {static_cast<uint32_t>(m_used), 0};
                return;
            }
            const size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
            if (m_used + n > m_bytes.size()) m_bytes.resize(std::max(2 * m_bytes.size(), m_used + n + 4096));
            std::memcpy(m_bytes.data() + m_used, p, n);
            cell.null = false;
            cell.text = {static_cast<uint32_t>(m_used), static_cast<uint32_t>(n)};
            m_used += n;
        } else {
            cell.null = sqlite3_value_type(v) == SQLITE_NULL;
            if (cell.null) return;
            if constexpr (kindOfColumn(I) == Kind::real)
                cell.real = sqlite3_value_double(v);
            else
                cell.integer = sqlite3_value_int64(v);
        }
    }

    const Cell& cell(size_t row, int i) const { return m_cells[row * columns + static_cast<size_t>(i)]; }

    std::vector<Cell> m_cells;
    std::string m_bytes; // the texts end to end, in its first m_used bytes
    size_t m_used = 0;
};

} // namespace corbelia
