/*
 * Grows two byte strings in step: one holds each entry's local header and payload, the other its
 * central directory record. add() sends first the missing folders and then the file through
 * writeEntry(), which appends to both strings and raises the count. finish() joins the strings and
 * closes them with the end record. The time and date words are worked out once in the constructor
 * and stamped on every entry.
 */
#include "platform/ZipWriter.h"

#include <zlib.h>

namespace corbelia {

namespace {

void put16(QByteArray& b, quint32 v) {
    // ZIP stores its integers low byte first: 0x0403 becomes 03 04.
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

constexpr quint16 versionNeeded = 10;
constexpr quint16 versionMadeBy = 20;
constexpr quint16 utf8Names = 0x0800;

} // namespace

ZipWriter::ZipWriter(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    const QDate day = local.date().isValid() ? local.date() : QDate(1980, 1, 1);
    const QTime clock = local.time().isValid() ? local.time() : QTime(0, 0);
    // The year field counts from 1980 and cannot go below it, so an earlier date keeps its month
    // and day but is given the year 1980.
    const int year = std::max(day.year(), 1980);
    // Seconds are kept in steps of two, so that they fit in five bits. 13:45:31 gives 26624 + 1440
    // + 15 = 28079 and reads back as 13:45:30.
    m_time = quint16(clock.hour() << 11 | clock.minute() << 5 | clock.second() / 2);
    m_date = quint16((year - 1980) << 9 | day.month() << 5 | day.day());
}

void ZipWriter::add(const QString& path, const QByteArray& data) {
    QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    // For "a/b/c.txt" the prefix grows to "a/" and then "a/b/", so parents are written before
    // children. The set keeps a folder shared by several files to a single entry.
    QString prefix;
    for (const QString& piece : pieces) {
        prefix += piece + u'/';
        if (!m_folders.contains(prefix)) {
            m_folders.insert(prefix);
            writeEntry(prefix, {}, false);
        }
    }
    writeEntry(path, data, true);
}

QByteArray ZipWriter::finish() const {
    // Works on a joined copy, so the members stay as they were. The records start at byte 0 of the
    // archive, which makes their size the directory's offset.
    QByteArray out = m_records + m_directory;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(m_count));
    put16(out, quint32(m_count));
    put32(out, quint32(m_directory.size()));
    put32(out, quint32(m_records.size()));
    put16(out, 0);
    return out;
}

quint32 ZipWriter::crc32(const QByteArray& data) {
    return quint32(::crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size())));
}

std::optional<QByteArray> ZipWriter::deflated(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    const qint64 n = data.size();
    // One deflate() call has to finish the stream, so the buffer is larger than the input: 100
    // bytes get 100 + 10 + 1024 = 1134.
    QByteArray out(n + n / 10 + 1024, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits ask zlib for a bare stream without its header and checksum, which is
    // the form ZIP method 8 holds.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(n);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const qint64 written = qint64(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END || written == 0)
        return std::nullopt;
    out.truncate(written);
    return out;
}

void ZipWriter::writeEntry(const QString& path, const QByteArray& data, bool compress) {
    const QByteArray name = path.toUtf8();
    // The checksum covers the data before compression, whichever form the payload takes.
    const quint32 crc = data.isEmpty() ? 0 : crc32(data);
    quint16 method = 0;
    QByteArray payload = data;
    // Without a packed form the payload stays the plain data under method 0, so folders and empty
    // files are stored.
    if (compress) {
        if (auto packed = deflated(data)) {
            payload = std::move(*packed);
            method = 8;
        }
    }
    // Must be taken before anything is appended, since the directory has to point at the first
    // byte of this entry's local header.
    const quint32 offset = quint32(m_records.size());

    put32(m_records, 0x04034B50);
    put16(m_records, versionNeeded);
    put16(m_records, utf8Names);
    put16(m_records, method);
    put16(m_records, m_time);
    put16(m_records, m_date);
    put32(m_records, crc);
    put32(m_records, quint32(payload.size()));
    put32(m_records, quint32(data.size()));
    put16(m_records, quint32(name.size()));
    put16(m_records, 0);
    m_records += name;
    m_records += payload;

    put32(m_directory, 0x02014B50);
    put16(m_directory, versionMadeBy);
    put16(m_directory, versionNeeded);
    put16(m_directory, utf8Names);
    put16(m_directory, method);
    put16(m_directory, m_time);
    put16(m_directory, m_date);
    put32(m_directory, crc);
    put32(m_directory, quint32(payload.size()));
    put32(m_directory, quint32(data.size()));
    put16(m_directory, quint32(name.size()));
    put16(m_directory, 0);
    put16(m_directory, 0);
    put16(m_directory, 0);
    put16(m_directory, 0);
    put32(m_directory, path.endsWith(u'/') ? 16 : 0);
    put32(m_directory, offset);
    m_directory += name;
    ++m_count;
}

} // namespace corbelia
