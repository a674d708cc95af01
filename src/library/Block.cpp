/*
 * Converts Block values to their stored words and back through one table indexed by the enum's
 * value.
 */
#include "library/Block.h"

#include <array>

namespace corbelia {

namespace {
// Must follow the enum's order: Block::ul is 7 and reads names[7], "ul".
constexpr std::array<const char16_t*, 15> names = {u"p",  u"h1", u"h2",   u"h3",   u"h4",    u"h5",   u"h6", u"ul",
                                                   u"ol", u"todo", u"done", u"quote", u"code", u"hr", u"raw"};
}

QString toText(Block block)
{
    return QString::fromUtf16(names[static_cast<size_t>(block)]);
}

std::optional<Block> blockFromText(const QString& text)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (text == QStringView(names[i])) return static_cast<Block>(i);
    return std::nullopt;
}

} // namespace corbelia
