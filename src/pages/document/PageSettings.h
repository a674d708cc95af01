#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

// The page's settings, kept in the document's root "attrs".
struct PageSettings {
    enum class Font { standard, serif, mono };

    Font font = Font::standard;
    bool smallText = false;
    bool fullWidth = false;
    bool locked = false;
    std::optional<QString> cover;

    PageSettings() = default;
    explicit PageSettings(const std::optional<QJsonObject>& attrs);
    // Writes the five settings into the document's attributes (defaults as
    // null); other attributes stay as they are.
    void write(QJsonObject& attrs) const;
    // The given attributes (none: empty) with the five settings written.
    QJsonObject written(const std::optional<QJsonObject>& attrs) const;

    static QString toText(Font font);
    static std::optional<Font> fontFromText(const QString& text);
    bool operator==(const PageSettings&) const = default;
};

} // namespace corbelia
