#pragma once

#include "library/Node.h"
#include "library/SharedTexts.h"

#include <cstdint>
#include <vector>

namespace corbelia {

class RowChunk;

// Makes the nodes of a chunk of read rows: texts converted from UTF-8,
// kinds, colours and dates read, and what the launch passes look for noted
// while each row is at hand. A load decodes its chunks on several threads,
// one decoder each; a decoder's shared texts are its own, so the number of
// a parent's text means something only beside the decoder's own number.
// Not shared between threads.
class RowDecoder {
public:
    struct Row {
        Node node;
        uint32_t parent = 0; // 1 + the number of the parent id's shared text; 0 for none
        bool lockFile = false;
        bool editCopy = false;
    };
    // A chunk's rows in the statement's order, and the decoder they came from.
    struct Rows {
        size_t decoder = 0;
        std::vector<Row> rows;
    };

    explicit RowDecoder(size_t number) : m_number(number) {}

    // Replaces `out` with the rows of `chunk`.
    void decode(const RowChunk& chunk, Rows& out);

private:
    size_t m_number;
    SharedTexts m_shared;
};

} // namespace corbelia
