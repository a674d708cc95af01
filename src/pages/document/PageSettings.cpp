/*
 * Converts between the settings and the keys of a document's attributes. Reading is lenient: a
 * missing key or a value of the wrong type leaves that setting at its default. Settings that were
 * written out read back as equal ones.
 */
#include "pages/document/PageSettings.h"

#include <QJsonValue>

namespace corbelia {

PageSettings::PageSettings(const std::optional<QJsonObject>& attrs)
{
    if (!attrs) return;
    // A missing or unknown font name reads as the standard font.
    font = fontFromText(attrs->value(QStringLiteral("font")).toString()).value_or(Font::standard);
    const auto flag = [&](const char* key) {
        const QJsonValue v = attrs->value(QLatin1String(key));
        // Only a real true counts; the number 1 or the text "true" leaves the setting off.
        return v.isBool() && v.toBool();
    };
    smallText = flag("smallText");
    fullWidth = flag("fullWidth");
    locked = flag("locked");
    const QJsonValue c = attrs->value(QStringLiteral("cover"));
    // The null that write stores for no cover is not a string, so the cover stays unset.
    if (c.isString()) cover = c.toString();
}

void PageSettings::write(QJsonObject& attrs) const
{
    // All five keys are always written; a setting at its default is stored as
    // null, never as false, so that documents compare alike however they
    // came back to the default.
    const auto flag = [](bool on) { return on ? QJsonValue(true) : QJsonValue(QJsonValue::Null); };
    attrs.insert(QStringLiteral("font"), font == Font::standard ? QJsonValue(QJsonValue::Null) : QJsonValue(toText(font)));
    attrs.insert(QStringLiteral("smallText"), flag(smallText));
    attrs.insert(QStringLiteral("fullWidth"), flag(fullWidth));
    attrs.insert(QStringLiteral("locked"), flag(locked));
    attrs.insert(QStringLiteral("cover"), cover ? QJsonValue(*cover) : QJsonValue(QJsonValue::Null));
}

QJsonObject PageSettings::written(const std::optional<QJsonObject>& attrs) const
{
    // Works on a copy, so the caller's attributes are not changed.
    QJsonObject out = attrs.value_or(QJsonObject());
    write(out);
    return out;
}

QString PageSettings::toText(Font font)
{
    switch (font) {
    case Font::serif: return QStringLiteral("serif");
    case Font::mono: return QStringLiteral("mono");
    case Font::standard: break;
    }
    // The standard font has a name here and fontFromText accepts it, although write stores null
    // for it.
    return QStringLiteral("default");
}

std::optional<PageSettings::Font> PageSettings::fontFromText(const QString& text)
{
    if (text == u"default") return Font::standard;
    if (text == u"serif") return Font::serif;
    if (text == u"mono") return Font::mono;
    // Names are compared exactly, so "Serif" is unknown; the caller chooses the fallback.
    return std::nullopt;
}

} // namespace corbelia
