#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstring>

namespace corbelia {

// Bytes written one small piece at a time into a buffer that grows by
// doubling: a piece is copied through a pointer, without QByteArray's
// checks for sharing and room on every append, which cost more than the
// copy for the few bytes of a JSON key or bracket. Belongs to one thread.
class ByteWriter {
public:
    // Writes after what `start` holds, with room for `reserve` bytes more.
    explicit ByteWriter(QByteArray start = {}, qsizetype reserve = 0);
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void put(char c)
    {
        if (m_at == m_end) grow(1);
        *m_at++ = c;
    }
    void put(const char* bytes, qsizetype n)
    {
        if (m_end - m_at < n) grow(n);
        std::memcpy(m_at, bytes, size_t(n));
        m_at += n;
    }
    // A literal or other text ending in a zero.
    void put(const char* text) { put(text, qsizetype(std::strlen(text))); }
    void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }
    qsizetype size() const { return m_at - m_bytes.constData(); }
    // Room for at least `n` bytes written straight to the pointer given,
    // then handed back with `done` at the end of what was written.
    char* room(qsizetype n)
    {
        if (m_end - m_at < n) grow(n);
        return m_at;
    }
    void done(char* end) { m_at = end; }

    // What was written; the writer is empty after.
    QByteArray take();

private:
    void grow(qsizetype more);

    QByteArray m_bytes;
    char* m_at = nullptr;
    char* m_end = nullptr;
};

} // namespace corbelia
