/*
 * Sorts block kinds into lists, text blocks and indentable blocks; the last two are one set, which
 * includes the lists.
 */
#include "pages/document/PageKeys.h"

namespace corbelia {

bool isList(Block block)
{
    return block == Block::ul || block == Block::ol || block == Block::todo || block == Block::done;
}

bool isTextBlock(Block block)
{
    return block != Block::quote && block != Block::code && block != Block::hr && block != Block::raw;
}

bool isIndentable(Block block)
{
    return isTextBlock(block);
}

} // namespace corbelia
