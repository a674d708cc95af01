#pragma once

#include <QtGlobal>

#include <atomic>

namespace corbelia {

// What one file may cost its reader, summed over all its parts: the bytes
// its XML and pictures inflate to and the elements its trees hold. A package
// whose every part stays under the per-part cap can still expand without
// bound in its trees (millions of empty paragraphs or shapes), so each reader
// charges one budget per file and gives up once it is spent, in bounded
// memory. Shared by the threads that read parts of the same file.
class ReadBudget {
public:
    // A tree element costs about 150 bytes with its share of its parent's
    // list, so the element cap keeps a file's trees near 150 MB.
    static constexpr qint64 defaultBytes = 256LL * 1024 * 1024;
    static constexpr qint64 defaultElements = 1'000'000;

    explicit ReadBudget(qint64 bytes = defaultBytes, qint64 elements = defaultElements)
        : m_bytes(bytes), m_elements(elements), m_bytesLeft(bytes), m_elementsLeft(elements)
    {
    }

    // False, and spent for good, once the file asks for more than is left.
    bool chargeBytes(qint64 bytes) { return charge(m_bytesLeft, bytes); }
    bool chargeElements(qint64 elements) { return charge(m_elementsLeft, elements); }
    bool spent() const { return m_spent.load(std::memory_order_relaxed); }
    // Marks the file refused for a reason found while reading it (an element
    // nested past the reader's depth), which also ends the reading.
    void refuse() { m_spent.store(true, std::memory_order_relaxed); }
    // Charges what one part's own budget was charged: a part read within
    // bounds of its own (one slide, drawn again and again) still counts
    // towards its file's budget, as the reader decides when.
    bool chargeSpentBy(const ReadBudget& part)
    {
        return chargeBytes(part.m_bytes - part.m_bytesLeft.load(std::memory_order_relaxed)) &&
               chargeElements(part.m_elements - part.m_elementsLeft.load(std::memory_order_relaxed));
    }

private:
    bool charge(std::atomic<qint64>& left, qint64 amount)
    {
        if (spent())
            return false;
        if (left.fetch_sub(amount, std::memory_order_relaxed) - amount < 0) {
            refuse();
            return false;
        }
        return true;
    }

    const qint64 m_bytes;
    const qint64 m_elements;
    std::atomic<qint64> m_bytesLeft;
    std::atomic<qint64> m_elementsLeft;
    std::atomic<bool> m_spent{false};
};

} // namespace corbelia
