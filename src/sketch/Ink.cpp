#include "sketch/Ink.h"

namespace corbelia::Ink {

const QList<Pen>& pens()
{
    static const QList<Pen> catalogue{
        {PenID::pencil, QStringLiteral("Pencil"), u'c', 1, 0.85, std::nullopt, false},
        {PenID::pen, QStringLiteral("Pen"), u'p', 6, 1, std::nullopt, false},
        {PenID::fineliner, QStringLiteral("Fineliner"), u'f', 2, 1, std::nullopt, false},
        {PenID::marker, QStringLiteral("Marker"), u'm', 18, 1, std::nullopt, false},
        {PenID::highlighter, QStringLiteral("Highlighter"), u'h', 28, 0.75, QStringLiteral("#fff01f"), true},
        {PenID::brush, QStringLiteral("Brush"), u'b', 14, 1, std::nullopt, false},
        {PenID::fountain, QStringLiteral("Fountain Pen"), u'g', 8, 1, std::nullopt, false},
    };
    return catalogue;
}

const Pen& pen(PenID id)
{
    return pens()[int(id)];
}

QString rawValue(PenID id)
{
    static const QStringList names{QStringLiteral("pencil"), QStringLiteral("pen"),   QStringLiteral("fineliner"),
                                   QStringLiteral("marker"), QStringLiteral("highlighter"), QStringLiteral("brush"),
                                   QStringLiteral("fountain")};
    return names[int(id)];
}

std::optional<PenID> penID(QStringView raw)
{
    for (const Pen& entry : pens())
        if (rawValue(entry.id) == raw) return entry.id;
    return std::nullopt;
}

} // namespace corbelia::Ink
