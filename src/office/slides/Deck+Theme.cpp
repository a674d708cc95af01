/*
 * Supplies a deck's theme: colours by slot name, two font names and three lists of style nodes.
 * Reading takes each of the three sections of a theme part on its own, so a missing one leaves
 * just its own fields at their initial values. The built-in theme stands in only when the part has
 * no theme elements at all.
 */
#include "office/slides/Deck.h"

namespace corbelia {

const DeckTheme& DeckTheme::defaultTheme()
{
    // Built once at first use, which C++ makes safe across threads. The dereference below relies
    // on each literal being valid hex.
    static const DeckTheme theme = [] {
        DeckTheme t;
        const std::pair<const char*, const char*> slots[] = {
            {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "44546A"},     {"lt2", "E7E6E6"},
            {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
            {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"},
        };
        for (const auto& [slot, hex] : slots)
            t.colors.insert(QString::fromLatin1(slot), *DeckColor::fromHex(QString::fromLatin1(hex)));
        return t;
    }();
    return theme;
}

DeckTheme Deck::readTheme(const DeckNode* root)
{
    const DeckNode* elements = root ? root->child(QStringLiteral("a:themeElements")) : nullptr;
    if (!elements)
        return DeckTheme::defaultTheme();
    DeckTheme theme;
    if (const DeckNode* scheme = elements->child(QStringLiteral("a:clrScheme"))) {
        for (const auto& slot : scheme->children) {
            // Drops the two characters of the "a:" prefix, so "a:accent1" is stored as "accent1",
            // the form of key the default theme uses.
            const QString name = slot->name.mid(2);
            std::optional<DeckColor> found;
            if (const DeckNode* rgb = slot->child(QStringLiteral("a:srgbClr")))
                found = DeckColor::fromHex(rgb->attr(QStringLiteral("val")).value_or(QString()));
            // A system colour is taken by its last recorded value, and only when no readable RGB
            // value was found. A slot with neither stays out of the map.
            if (!found)
                if (const DeckNode* sys = slot->child(QStringLiteral("a:sysClr")))
                    found = DeckColor::fromHex(sys->attr(QStringLiteral("lastClr")).value_or(QString()));
            if (found)
                theme.colors.insert(name, *found);
        }
    }
    if (const DeckNode* fonts = elements->child(QStringLiteral("a:fontScheme"))) {
        // A missing element and an empty typeface both give the fallback.
        auto typeface = [&](const char* path, const QString& fallback) {
            const DeckNode* latin = fonts->find(QString::fromLatin1(path));
            const QString face = latin ? latin->attr(QStringLiteral("typeface")).value_or(QString()) : QString();
            return face.isEmpty() ? fallback : face;
        };
        theme.majorFont = typeface("a:majorFont/a:latin", QStringLiteral("Calibri Light"));
        theme.minorFont = typeface("a:minorFont/a:latin", QStringLiteral("Calibri"));
    }
    if (const DeckNode* format = elements->child(QStringLiteral("a:fmtScheme"))) {
        auto list = [&](const char* name) {
            std::vector<std::shared_ptr<const DeckNode>> out;
            // Copies the shared pointers in document order, so the nodes outlive the tree they
            // came from.
            if (const DeckNode* l = format->child(QString::fromLatin1(name)))
                out.assign(l->children.begin(), l->children.end());
            return out;
        };
        theme.fills = list("a:fillStyleLst");
        theme.lines = list("a:lnStyleLst");
        theme.backgrounds = list("a:bgFillStyleLst");
    }
    return theme;
}

} // namespace corbelia
