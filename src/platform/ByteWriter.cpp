#include "platform/ByteWriter.h"

#include <algorithm>

namespace corbelia {

ByteWriter::ByteWriter(QByteArray start, qsizetype reserve)
    : m_bytes(std::move(start))
{
    const qsizetype used = m_bytes.size();
    // Growing the array also detaches it from any copy the caller kept, so raw writes reach only
    // this one.
    m_bytes.resize(used + std::max<qsizetype>(reserve, 64));
    m_at = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
}

void ByteWriter::grow(qsizetype more)
{
    // Taken before the resize, which may move the buffer and leave `m_at` pointing into the old
    // one.
    const qsizetype used = size();
    m_bytes.resize(std::max(used + more, 2 * m_bytes.size()));
    m_at = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
}

QByteArray ByteWriter::take()
{
    m_bytes.truncate(size());
    QByteArray bytes = std::move(m_bytes);
    m_bytes = QByteArray();
    m_at = m_end = nullptr;
    return bytes;
}

} // namespace corbelia
