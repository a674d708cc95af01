#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// A ZIP archive held in memory, read the way Office and OpenDocument
// packages need: one disk, 32-bit sizes and offsets, entries stored or
// compressed with DEFLATE. Opening parses only the central directory; each
// entry is decoded on demand into a buffer of its final, bounded size, so a
// hostile archive costs at most that buffer whatever its records claim.
// Every failure is an absent result. An opened archive is immutable and may
// be read from any thread. Nothing here ever writes a file, so entry names
// with ".." or a leading "/" are only keys.
class ZipArchive {
public:
    struct Entry {
        qint64 method = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 headerOffset = 0;
        bool operator==(const Entry&) const = default;
    };

    // None when no end record is found or the central directory yields no
    // entry.
    static std::optional<ZipArchive> open(const QByteArray& data);

    // The entry's bytes, at most `limit` of them (its beginning), or none
    // when the entry is missing, damaged, of an unknown method, implausibly
    // compressed or larger than maximumEntrySize. A path that matches no
    // entry exactly finds one that differs only in letter case.
    std::optional<QByteArray> data(const QString& path, std::optional<qint64> limit = std::nullopt) const;

    // The same bytes as data(path, limit), inflated a piece at a time so
    // that no more than a piece of the entry is held at once.
    class Pieces {
    public:
        Pieces(const ZipArchive& zip, const QString& path, std::optional<qint64> limit = std::nullopt);
        ~Pieces();
        Pieces(const Pieces&) = delete;
        Pieces& operator=(const Pieces&) = delete;
        // False when data() would give nothing before inflating anything:
        // a missing entry, a damaged header, an unknown method, an
        // implausible ratio or a length past maximumEntrySize.
        bool valid() const { return m_valid; }
        // The bytes the pieces come to in all.
        qint64 length() const { return m_length; }
        // The next piece of at most `most` bytes, empty once all are given;
        // none when the stream turns out damaged or short, as data() would
        // have given nothing.
        std::optional<QByteArray> next(qint64 most);

    private:
        const char* m_payload = nullptr;
        qint64 m_compressed = 0;
        qint64 m_length = 0;
        qint64 m_given = 0;
        bool m_valid = false;
        bool m_deflated = false;
        void* m_stream = nullptr; // the decoder's state, for a deflated entry
    };

    // The paths of all entries, in no particular order.
    QStringList paths() const { return m_entries.keys(); }

    const QByteArray& bytes() const { return m_bytes; }
    const QHash<QString, Entry>& entries() const { return m_entries; }

    // The largest entry (or prefix) handed out.
    static constexpr qint64 maximumEntrySize = 268'435'456;
    // DEFLATE cannot expand more than this much; an entry claiming more is
    // not a real stream.
    static constexpr qint64 maximumRatio = 1032;

private:
    ZipArchive(QByteArray bytes, QHash<QString, Entry> entries)
        : m_bytes(std::move(bytes)), m_entries(std::move(entries)) {}
    const Entry* find(const QString& path) const;
    // Where the entry's payload starts in the archive, or null when its
    // local header or payload lies outside it.
    const char* payload(const Entry& entry) const;

    QByteArray m_bytes;
    QHash<QString, Entry> m_entries;
};

// Raw DEFLATE streams (no zlib header), decoded into a buffer of exactly
// `outputSize` bytes: the stream's first bytes when it is longer. None when
// the stream is damaged or ends short of the buffer.
std::optional<QByteArray> inflateRaw(const char* input, qint64 inputSize, qint64 outputSize);

} // namespace corbelia
