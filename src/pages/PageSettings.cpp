/*
 * Converts page settings from and to JSON attributes. Reading falls back to defaults for missing
 * or mistyped values, while writing touches only the settings' own keys and leaves the object's
 * others alone.
 */
#include "pages/PageSettings.h"

#include <QJsonValue>

namespace corbelia {

PageSettings::PageSettings(const std::optional<QJsonObject>& attrs)
{
    if (!attrs) return;
    font = fontFromText(attrs->value(QStringLiteral("font")).toString()).value_or(Font::standard);
    const auto flag = [&](const char* key) {
        const QJsonValue v = attrs->value(QLatin1String(key));
        // Only a JSON true counts; the number 1 or the text "true" reads as false.
        return v.isBool() && v.toBool();
    };
    smallText = flag("smallText");
    fullWidth = flag("fullWidth");
    locked = flag("locked");
    const QJsonValue c = attrs->value(QStringLiteral("cover"));
    if (c.isString()) cover = c.toString();
}

void PageSettings::write(QJsonObject& attrs) const
{
    attrs.insert(QStringLiteral("font"), toText(font));
    attrs.insert(QStringLiteral("smallText"), smallText);
    attrs.insert(QStringLiteral("fullWidth"), fullWidth);
    attrs.insert(QStringLiteral("locked"), locked);
    // Removing the key keeps an old cover from surviving after the setting is cleared.
    if (cover) attrs.insert(QStringLiteral("cover"), *cover);
    else attrs.remove(QStringLiteral("cover"));
}

QString PageSettings::toText(Font font)
{
    switch (font) {
    case Font::serif: return QStringLiteral("serif");
    case Font::mono: return QStringLiteral("mono");
    case Font::standard: break;
    }
    return QStringLiteral("default");
}

std::optional<PageSettings::Font> PageSettings::fontFromText(const QString& text)
{
    // Matching is exact, so "Serif" gives nothing and the constructor falls back to the standard
    // font.
    if (text == u"default") return Font::standard;
    if (text == u"serif") return Font::serif;
    if (text == u"mono") return Font::mono;
    return std::nullopt;
}

} // namespace corbelia
