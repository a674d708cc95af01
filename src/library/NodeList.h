#pragma once

#include "library/Node.h"

#include <memory>
#include <vector>

namespace corbelia {

// A list of nodes kept in fixed-size chunks, so that a reader can hand the
// nodes on one chunk at a time and free each chunk as it goes: a library of
// 100,000 items is then never held twice in full while it loads.
class NodeList {
public:
    static constexpr size_t chunkSize = 4096;

    NodeList() = default;
    NodeList(const std::vector<Node>& nodes)
    {
        for (const Node& n : nodes) push_back(n);
    }

    void push_back(Node node)
    {
        if (m_chunks.empty() || m_chunks.back().size() == chunkSize) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(chunkSize);
        }
        m_chunks.back().push_back(std::move(node));
        ++m_size;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    template <typename F>
    void forEach(F&& f) const
    {
        for (const auto& chunk : m_chunks)
            for (const Node& n : chunk) f(n);
    }

    // Moves every node, in order, into `f`, freeing each chunk when done.
    template <typename F>
    void consume(F&& f)
    {
        for (auto& chunk : m_chunks) {
            for (Node& n : chunk) f(std::move(n));
            std::vector<Node>().swap(chunk);
        }
        m_chunks.clear();
        m_size = 0;
    }

    std::vector<Node> toVector() const
    {
        std::vector<Node> out;
        out.reserve(m_size);
        forEach([&](const Node& n) { out.push_back(n); });
        return out;
    }

private:
    std::vector<std::vector<Node>> m_chunks;
    size_t m_size = 0;
};

} // namespace corbelia
