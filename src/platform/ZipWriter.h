#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

namespace corbelia {

// Builds a ZIP archive in memory, the small subset an Office package needs:
// one disk, 32-bit sizes and offsets, UTF-8 names, files compressed with raw
// DEFLATE (stored when that fails), an entry for every folder on the way to
// a file, one modification time for all entries, no comments or extra
// fields. Entries carry "version needed" 10, which every reader we tried
// accepts. A plain value used by one thread at a time. Callers stay within
// the format's bounds (65,535 entries, sizes and offsets below 4 GiB).
class ZipWriter {
public:
    explicit ZipWriter(const QDateTime& date = QDateTime::currentDateTime());

    // Adds a file at `path`, after entries for the folders on its path that
    // were not written yet.
    void add(const QString& path, const QByteArray& data);

    // The archive so far; the writer can go on after it.
    QByteArray finish() const;

    quint16 time() const { return m_time; }
    quint16 date() const { return m_date; }
    qint64 count() const { return m_count; }

    static quint32 crc32(const QByteArray& data);
    // A raw DEFLATE stream of `data`; none for empty data or when the
    // encoder fails.
    static std::optional<QByteArray> deflated(const QByteArray& data);

private:
    void writeEntry(const QString& path, const QByteArray& data, bool compress);

    QByteArray m_records;
    QByteArray m_directory;
    qint64 m_count = 0;
    QSet<QString> m_folders;
    quint16 m_time = 0;
    quint16 m_date = 0;
};

} // namespace corbelia
