#include "interface/Symbols.h"

#include "interface/Fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>

namespace corbelia::Symbols {

namespace {

constexpr char16_t kFallback = 0xe836;  // radio_button_unchecked: a quiet ring

const QHash<QString, char16_t>& table()
{
    // Names with no fitting Material glyph map to kFallback on purpose.
    static const QHash<QString, char16_t> t = {
        {QStringLiteral("photo"), 0xe410},
        // Block kinds and the page editor's menus.
        {QStringLiteral("text.document"), 0xe8d2},
        {QStringLiteral("list.bullet"), 0xe241},
        {QStringLiteral("list.number"), 0xe242},
        {QStringLiteral("checklist"), 0xe834},
        {QStringLiteral("text.quote"), 0xe244},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), 0xe86f},
        // The marks of the formatting bubble.
        {QStringLiteral("bold"), 0xe238},
        {QStringLiteral("italic"), 0xe23f},
        {QStringLiteral("strikethrough"), 0xe257},
        {QStringLiteral("at"), 0xe0e6},
        {QStringLiteral("plus.square"), 0xe146},
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xe627},
        {QStringLiteral("scissors"), 0xe14e},
        {QStringLiteral("document.on.document"), 0xe14d},
        {QStringLiteral("document.on.clipboard"), 0xe14f},
        {QStringLiteral("selection.pin.in.out"), 0xe162},
        {QStringLiteral("plus.square.on.square"), 0xe02e},
        {QStringLiteral("film"), 0xe02c},
        {QStringLiteral("play.fill"), 0xe037},
        {QStringLiteral("pause.fill"), 0xe034},
        {QStringLiteral("music.note"), 0xe405},
        {QStringLiteral("pip"), 0xe8aa},
        {QStringLiteral("pip.enter"), 0xe8aa},
        {QStringLiteral("pip.exit"), 0xe911},
        {QStringLiteral("waveform"), 0xe1b8},
        {QStringLiteral("archivebox"), 0xe149},
        {QStringLiteral("tablecells"), 0xe265},
        {QStringLiteral("doc.plaintext"), 0xe26c},
        {QStringLiteral("text.page"), 0xe873},
        {QStringLiteral("doc.text"), 0xe873},
        {QStringLiteral("curlybraces"), 0xe86f},
        {QStringLiteral("document"), 0xe24d},
        {QStringLiteral("document.fill"), 0xe24d},
        {QStringLiteral("doc"), 0xe24d},
        {QStringLiteral("globe"), 0xe80b},
        {QStringLiteral("checkmark"), 0xe5ca},
        {QStringLiteral("checkmark.circle"), 0xe86c},
        {QStringLiteral("exclamationmark.circle"), 0xe001},
        {QStringLiteral("exclamationmark.triangle"), 0xe002},
        {QStringLiteral("arrow.clockwise"), 0xe5d5},
        {QStringLiteral("icloud.and.arrow.down"), 0xe2c0},
        {QStringLiteral("icloud.slash"), 0xe2c1},
        {QStringLiteral("arrow.uturn.backward"), 0xe166},
        {QStringLiteral("arrow.turn.down.left"), 0xe31b},
        {QStringLiteral("trash"), 0xe872},
        {QStringLiteral("arrow.down.circle"), 0xe2c4},
        {QStringLiteral("chevron.right"), 0xe5cc},
        {QStringLiteral("chevron.left"), 0xe5cb},
        {QStringLiteral("square.and.arrow.down"), 0xe2c4},
        {QStringLiteral("arrow.up.right.square"), 0xe89e},
        {QStringLiteral("arrow.left.and.right"), 0xe8d4},
        {QStringLiteral("chevron.down"), 0xe5cf},
        {QStringLiteral("chevron.up"), 0xe5ce},
        {QStringLiteral("textformat"), 0xe262},
        {QStringLiteral("document.on.document"), 0xe14d},
        {QStringLiteral("plus.square.on.square"), 0xe02e},
        {QStringLiteral("xmark.circle"), 0xe5c9},
        {QStringLiteral("minus"), 0xe15b},
        {QStringLiteral("plus"), 0xe145},
        {QStringLiteral("xmark"), 0xe5cd},
        {QStringLiteral("magnifyingglass"), 0xe8b6},
        {QStringLiteral("folder"), 0xe2c7},
        {QStringLiteral("folder.fill"), 0xe2c7},
        {QStringLiteral("link"), 0xe157},
        {QStringLiteral("sidebar.right"), 0xe949},
        {QStringLiteral("arrow.left"), 0xe5c4},
        {QStringLiteral("arrow.up"), 0xe5d8},
        {QStringLiteral("arrow.up.to.line"), 0xe25a},
        {QStringLiteral("arrow.up.right"), 0xe0b2},
        {QStringLiteral("house"), 0xe88a},
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("face.smiling"), 0xe7f2},
        {QStringLiteral("pencil.and.scribble"), 0xe3c9},
        {QStringLiteral("doc.badge.plus"), 0xe89c},
        {QStringLiteral("folder.badge.plus"), 0xe2cc},
        {QStringLiteral("pencil"), 0xe3c9},
        {QStringLiteral("pencil.tip.crop.circle"), 0xe3c9},
        {QStringLiteral("doc.on.doc"), 0xe14d},
        {QStringLiteral("info.circle"), 0xe88e},
        {QStringLiteral("gearshape"), 0xe8b8},
        {QStringLiteral("ellipsis"), 0xe5d3},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), 0xe5d0},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), 0xe5d1},
        {QStringLiteral("square.and.arrow.up"), 0xe80d},
        {QStringLiteral("star"), 0xe838},
        {QStringLiteral("eye"), 0xe8f4},
        {QStringLiteral("paintpalette"), 0xe40a},
        {QStringLiteral("circle.fill"), kFallback},
        {QStringLiteral("sparkles"), kFallback},
        {QStringLiteral("folder.badge.plus"), 0xe2cc},
        {QStringLiteral("document.badge.plus"), 0xe89c},
        {QStringLiteral("document.badge.arrow.up"), 0xe2c6},
        {QStringLiteral("arrow.turn.left.up"), 0xe2c8},
        {QStringLiteral("house"), 0xe88a},
        {QStringLiteral("arrow.left"), 0xe5c4},
        {QStringLiteral("rectangle.stack"), 0xe53b},
        {QStringLiteral("1.magnifyingglass"), 0xe8ff},
        {QStringLiteral("square.grid.2x2"), 0xe8f0},
        {QStringLiteral("keyboard"), 0xe312},
        {QStringLiteral("hand.wave"), 0xe925},
        {QStringLiteral("bubble.left"), 0xe0cb},
        {QStringLiteral("arrow.trianglehead.2.clockwise"), 0xe627},
    };
    return t;
}

} // namespace

std::optional<QChar> glyph(const QString& name)
{
    auto it = table().constFind(name);
    if (it == table().constEnd()) return std::nullopt;
    return QChar(*it);
}

bool isSymbol(const QString& name)
{
    return table().contains(name);
}

QChar fallback()
{
    return QChar(kFallback);
}

QFont font(double size)
{
    QFont f(QStringLiteral("Material Icons"));
    f.setPointSizeF(fontPoints(size));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void draw(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size)
{
    const std::optional<QChar> g = glyph(name);
    if (!g) return;
    painter.save();
    // Material glyphs fill a square em box; at the size of a text face they
    // read a little small beside text, so the em is set a fifth larger.
    painter.setFont(font(size * 1.2));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(*g));
    painter.restore();
}

QStringList names()
{
    return table().keys();
}

} // namespace corbelia::Symbols
