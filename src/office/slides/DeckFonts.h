#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace corbelia {

// Turns the typeface names presentations use (Calibri, Cambria, Segoe UI,
// theme fonts, symbol fonts for bullets) into fonts this machine can draw:
// an installed family of that name, a face of that full or PostScript name,
// or a metric-compatible or look-alike family from the substitution table.
// Resolutions and fonts are cached for the process; any thread may call.
class DeckFonts {
public:
    // What the font system is asked for.
    struct Face {
        QString family;
        QString style; // empty: the family's regular face
        bool operator==(const Face&) const = default;
    };

    static QFont font(const QString& name, double size, bool bold, bool italic);
    // The text, or one Unicode character standing in for a symbol-font glyph.
    static QString symbolText(const QString& text, const std::optional<QString>& font);

    static Face face(const QString& name);
    // The candidate families of a name that is not installed, in order.
    static QStringList substitutes(const QString& name);
    static QString fontKey(const QString& name, double size, bool bold, bool italic);

private:
    static Face resolve(const QString& name);
    static std::optional<Face> installedFamily(const QString& name);
    static std::optional<Face> namedFace(const QString& name);
};

} // namespace corbelia
