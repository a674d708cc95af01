#include "office/slides/DeckSlide.h"

namespace corbelia {

DeckSlide DeckSlide::make(std::shared_ptr<const Deck> deck, const QString& slidePath)
{
    const auto layout = deck->related(slidePath, QStringLiteral("slideLayout"));
    const auto master = layout ? deck->related(*layout, QStringLiteral("slideMaster")) : std::nullopt;
    const auto themePath = master ? deck->related(*master, QStringLiteral("theme")) : std::nullopt;
    DeckTheme theme = themePath ? deck->theme(*themePath) : Deck::readTheme(nullptr);

    QHash<QString, QString> map = DeckPalette::defaultMap();
    const auto masterRoot = master ? deck->part(*master) : nullptr;
    if (const DeckNode* clrMap = masterRoot ? masterRoot->child(QStringLiteral("p:clrMap")) : nullptr)
        map = clrMap->attrs;
    auto override = [&](const std::shared_ptr<const DeckNode>& root) {
        if (const DeckNode* o = root ? root->find(QStringLiteral("p:clrMapOvr/a:overrideClrMapping")) : nullptr)
            map = o->attrs;
    };
    override(layout ? deck->part(*layout) : nullptr);
    override(deck->readPart(slidePath));
    DeckPalette palette{theme, map};
    return DeckSlide(std::move(deck), std::move(theme), std::move(palette));
}

} // namespace corbelia
