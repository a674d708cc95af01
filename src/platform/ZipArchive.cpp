/*
 * Reads zip archives held in memory. open() finds the end record, walks the central directory and
 * builds a table from path to entry. data() returns an entry, or its first bytes, in one array,
 * while Pieces hands the same bytes out step by step, keeping its zlib stream between calls. Both
 * locate the bytes through find() and payload() and accept only stored (0) and deflated (8)
 * entries. Damaged or refused entries give no value, which differs from an empty array.
 */
#include "platform/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace corbelia {

namespace {

// Little-endian and without a bounds check, as is read32(): the caller must make sure the bytes
// exist.
quint32 read16(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 read32(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

constexpr quint32 endSignature = 0x06054B50;
constexpr quint32 directorySignature = 0x02014B50;
constexpr quint32 localSignature = 0x04034B50;
constexpr qint64 endRecordSize = 22;
// The comment length is a 16-bit field, so the end record starts at most this far before the last
// 22 bytes.
constexpr qint64 longestComment = 65'535;

} // namespace

std::optional<ZipArchive> ZipArchive::open(const QByteArray& data) {
    const qint64 n = data.size();
    if (n < endRecordSize)
        return std::nullopt;
    qint64 end = -1;
    // Searched backwards because a comment of unknown length may follow the record. In 100 bytes
    // the search starts at 78 and goes down to 0.
    for (qint64 at = n - endRecordSize, lowest = std::max<qint64>(0, n - endRecordSize - longestComment); at >= lowest;
         --at) {
        if (read32(data, at) == endSignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;

    QHash<QString, Entry> entries;
    qint64 at = read32(data, end + 16);
    // Each directory record has 46 fixed bytes. The walk ends at the first place without a
    // signature; the entry count in the end record is not consulted.
    while (at >= 0 && n - at >= 46 && read32(data, at) == directorySignature) {
        const qint64 nameLength = read16(data, at + 28);
        if (at + 46 + nameLength > n)
            break;
        const QString path = QString::fromUtf8(data.constData() + at + 46, nameLength);
        // Method, compressed size, full size and local header offset. When a path occurs twice,
        // the later record replaces the earlier one.
        entries.insert(path, Entry{read16(data, at + 10), read32(data, at + 20), read32(data, at + 24),
                                   read32(data, at + 42)});
        // Name, extra field and comment follow the fixed part, so a record with a 5-byte name and
        // nothing else is 51 bytes long.
        at += 46 + nameLength + read16(data, at + 30) + read16(data, at + 32);
    }
    if (entries.isEmpty())
        return std::nullopt;
    return ZipArchive(data, std::move(entries));
}

const ZipArchive::Entry* ZipArchive::find(const QString& path) const {
    if (auto it = m_entries.constFind(path); it != m_entries.constEnd())
        return &it.value();
    // Only reached without an exact match. It scans the whole table, and if several paths differ
    // only in case, which one is found is not defined.
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        if (it.key().compare(path, Qt::CaseInsensitive) == 0)
            return &it.value();
    return nullptr;
}

const char* ZipArchive::payload(const Entry& entry) const {
    const qint64 n = m_bytes.size();
    const qint64 header = entry.headerOffset;
    if (header + 30 > n || read32(m_bytes, header) != localSignature)
        return nullptr;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so they are read here. A header at 0 with a 5-byte name and no extra field puts the data at
    // 35.
    const qint64 start = header + 30 + read16(m_bytes, header + 26) + read16(m_bytes, header + 28);
    if (start + entry.compressedSize > n)
        return nullptr;
    return m_bytes.constData() + start;
}

std::optional<QByteArray> ZipArchive::data(const QString& path, std::optional<qint64> limit) const {
    const Entry* entry = find(path);
    if (!entry)
        return std::nullopt;
    const char* payload = this->payload(*entry);
    if (!payload)
        return std::nullopt;

    if (entry->method == 8) {
        // Refuses an entry whose stated size is out of proportion to its compressed bytes, before
        // anything is allocated and whatever the limit.
        if (entry->compressedSize < entry->size / maximumRatio)
            return std::nullopt;
        const qint64 length = limit && *limit < entry->size ? *limit : entry->size;
        if (length < 1)
            return QByteArray();
        // Checked after the limit is applied, so the start of a larger entry can still be read.
        if (length > maximumEntrySize)
            return std::nullopt;
        return inflateRaw(payload, entry->compressedSize, length);
    }
    if (entry->method != 0)
        return std::nullopt;
    // A stored entry is measured by its compressed size, since that is the length payload()
    // checked against the archive.
    const qint64 length = limit && *limit < entry->compressedSize ? std::max<qint64>(*limit, 0) : entry->compressedSize;
    if (length > maximumEntrySize)
        return std::nullopt;
    return QByteArray(payload, length);
}

ZipArchive::Pieces::Pieces(const ZipArchive& zip, const QString& path, std::optional<qint64> limit) {
    const Entry* entry = zip.find(path);
    if (!entry || (entry->method != 0 && entry->method != 8))
        return;
    // Points into the archive's own bytes, which must stay alive while pieces are taken.
    m_payload = zip.payload(*entry);
    if (!m_payload)
        return;
    m_compressed = entry->compressedSize;
    m_deflated = entry->method == 8;
    if (m_deflated) {
        if (entry->compressedSize < entry->size / maximumRatio)
            return;
        m_length = limit && *limit < entry->size ? *limit : entry->size;
    } else {
        m_length = limit && *limit < entry->compressedSize ? std::max<qint64>(*limit, 0) : entry->compressedSize;
    }
    if (m_length > maximumEntrySize)
        return;
    m_length = std::max<qint64>(m_length, 0);
    // An empty entry needs no stream, because next() returns before touching it. Negative window
    // bits tell zlib to expect raw deflate data without a header, as zip stores it.
    if (m_deflated && m_length > 0) {
        auto* stream = new z_stream{};
        if (inflateInit2(stream, -MAX_WBITS) != Z_OK) {
            delete stream;
            return;
        }
        m_stream = stream;
    }
    // Set last, once the checks have passed and the stream is ready; next() gives nothing without
    // it.
    m_valid = true;
}

ZipArchive::Pieces::~Pieces() {
    if (auto* stream = static_cast<z_stream*>(m_stream)) {
        inflateEnd(stream);
        delete stream;
    }
}

// Returns up to `most` bytes, an empty array once all are given, and no value on damage. A length
// of 10 read with most = 4 gives 4, 4, 2 and then empty. A value below 1 counts as 1, so a
// caller's loop always advances.
std::optional<QByteArray> ZipArchive::Pieces::next(qint64 most) {
    if (!m_valid)
        return std::nullopt;
    const qint64 wanted = std::min(std::max<qint64>(most, 1), m_length - m_given);
    if (wanted <= 0)
        return QByteArray();
    if (!m_deflated) {
        QByteArray piece(m_payload + m_given, wanted);
        m_given += wanted;
        return piece;
    }
    auto* stream = static_cast<z_stream*>(m_stream);
    QByteArray piece(wanted, Qt::Uninitialized);
    stream->next_out = reinterpret_cast<Bytef*>(piece.data());
    stream->avail_out = uInt(wanted);
    // As in inflateRaw: the input in pieces that no cast can wrap.
    constexpr qint64 feed = std::numeric_limits<uInt>::max() / 2;
    int status = Z_OK;
    while (status == Z_OK && stream->avail_out > 0) {
        if (stream->avail_in == 0) {
            // With no input pending, total_in is the position in the payload. Input left over from
            // one call stays in the stream for the next.
            const qint64 fed = qint64(stream->total_in);
            if (fed == m_compressed)
                break;
            stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_payload + fed));
            stream->avail_in = uInt(std::min(feed, m_compressed - fed));
        }
        status = inflate(stream, Z_NO_FLUSH);
    }
    const qint64 written = wanted - qint64(stream->avail_out);
    // Z_BUF_ERROR only means no progress was possible, so the byte count decides. After a failure
    // m_valid stays false, and later calls fail too.
    if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || written != wanted) {
        // Damaged, or shorter than its record says: nothing at all.
        m_valid = false;
        return std::nullopt;
    }
    m_given += wanted;
    return piece;
}

// Expands raw deflate data to exactly outputSize bytes. The size may be less than the whole, since
// the loop stops once the output is full; data() uses this for limits.
std::optional<QByteArray> inflateRaw(const char* input, qint64 inputSize, qint64 outputSize) {
    if (outputSize < 0 || inputSize < 0)
        return std::nullopt;
    QByteArray out(outputSize, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    // zlib counts in 32-bit units; both sizes are far below that, but feed
    // the input in pieces anyway so that no cast can wrap.
    constexpr qint64 piece = std::numeric_limits<uInt>::max() / 2;
    // Counts bytes handed to zlib, not bytes consumed; it equals inputSize once the last piece has
    // gone in.
    qint64 fed = 0;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(outputSize);
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            if (fed == inputSize)
                break;
            const qint64 take = std::min(piece, inputSize - fed);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input + fed));
            stream.avail_in = uInt(take);
            fed += take;
        }
        status = inflate(&stream, Z_NO_FLUSH);
    }
    const qint64 written = qint64(stream.total_out);
    inflateEnd(&stream);
    // Input that ends early leaves written below outputSize, so a partly filled array is never
    // returned.
    if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || written != outputSize)
        return std::nullopt;
    return out;
}

} // namespace corbelia
