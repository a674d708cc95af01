/*
 * Builds the emoji tables for page icons and keeps the list of recently picked ones. Each table is
 * derived from the one before it on first use: literals() holds the runs, groups() splits them
 * into characters, all() flattens them without repeats, and names() maps each emoji to a
 * searchable name. isEmoji() filters the recent list both when it is read and when it is written.
 */
#include "pages/document/PageEmoji.h"

#include "platform/Defaults.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

namespace corbelia {

namespace {

// The groups, each written as one run of its emoji.
const std::vector<std::pair<const char*, QString>>& literals()
{
    // A run has no separators, so splitting it rests on grapheme boundaries: the joiners and
    // selectors inside a sequence must stay, or one emoji falls apart into several entries.
    static const std::vector<std::pair<const char*, QString>> runs = {
        {"Smileys & People", QStringLiteral("😀😃😄😁😆😅🤣😂🙂🙃🫠😉😊😇🥰😍🤩😘😗☺️😚😙🥲😋😛😜🤪😝🤑🤗🤭🫢🫣🤫🤔🫡🤐🤨😐😑😶🫥😏😒🙄😬🤥😌😔😪🤤😴😷🤒🤕🤢🤮🤧🥵🥶🥴😵🤯🤠🥳🥸😎🤓🧐😕🫤😟🙁☹️😮😯😲😳🥺🥹😦😧😨😰😥😢😭😱😖😣😞😓😩😫🥱😤😡😠🤬😈👿💀☠️💩🤡👹👺👻👽👾🤖😺😸😹😻😼😽🙀😿😾🙈🙉🙊👋🤚🖐️✋🖖🫱🫲👌🤌🤏✌️🤞🫰🤟🤘🤙👈👉👆👇☝️🫵👍👎✊👊🤛🤜👏🙌🫶👐🤲🤝🙏✍️💅🤳💪🦾🧠🫀👀👁️👅👄👶🧒👦👧🧑👱👨🧔👩🧓👴👵🙋🙇🤦🤷🧑‍💻🧑‍🎓🧑‍🏫🧑‍🔬🧑‍🎨🧑‍🚀🧑‍🍳🕵️👷🤴👸🦸🧙🧚🧜🧝💃🕺🧘🏃🚶🫂👣🗣️👤👥")},
        {"Animals & Nature", QStringLiteral("🐶🐱🐭🐹🐰🦊🐻🐼🐻‍❄️🐨🐯🦁🐮🐷🐸🐵🐔🐧🐦🐤🦆🦅🦉🦇🐺🐗🐴🦄🐝🐛🦋🐌🐞🐜🪲🕷️🦂🐢🐍🦎🦖🦕🐙🦑🦐🦞🦀🐡🐠🐟🐬🐳🐋🦈🦭🐊🐅🐆🦓🦍🦧🦣🐘🦛🦏🐪🐫🦒🦘🦬🐄🐎🐖🐏🐑🦙🐐🦌🐕🐩🦮🐈🐈‍⬛🪶🐓🦃🦚🦜🦢🦩🕊️🐇🦝🦨🦡🦫🦦🦥🐁🐿️🦔🐾🐉🐲🌵🎄🌲🌳🌴🪵🌱🌿☘️🍀🎍🪴🎋🍃🍂🍁🍄🐚🪨🌾💐🌷🌹🥀🌺🌸🌼🌻🌞🌝🌛🌚🌕🌙🌎🌍🌏🪐💫⭐🌟✨⚡☄️💥🔥🌪️🌈☀️🌤️⛅☁️🌧️⛈️🌩️🌨️❄️☃️⛄🌬️💨💧💦🫧☔🌊🌫️")},
        {"Food & Drink", QStringLiteral("🍏🍎🍐🍊🍋🍌🍉🍇🍓🫐🍈🍒🍑🥭🍍🥥🥝🍅🍆🥑🥦🥬🥒🌶️🫑🌽🥕🫒🧄🧅🥔🍠🥐🥯🍞🥖🥨🧀🥚🍳🧈🥞🧇🥓🥩🍗🍖🌭🍔🍟🍕🫓🥪🥙🧆🌮🌯🥗🥘🫕🥫🍝🍜🍲🍛🍣🍱🥟🦪🍤🍙🍚🍘🍥🥠🥮🍢🍡🍧🍨🍦🥧🧁🍰🎂🍮🍭🍬🍫🍿🍩🍪🌰🥜🍯🥛🍼🫖☕🍵🧃🥤🧋🍶🍺🍻🥂🍷🥃🍸🍹🧉🍾🧊🥄🍴🍽️🥣🥡🥢🧂")},
        {"Activity", QStringLiteral("⚽🏀🏈⚾🥎🎾🏐🏉🥏🎱🪀🏓🏸🏒🏑🥍🏏🪃🥅⛳🪁🏹🎣🤿🥊🥋🎽🛹🛼🛷⛸️🥌🎿⛷️🏂🪂🏋️🤸🏊🚴🏆🥇🥈🥉🏅🎖️🎗️🎫🎟️🎪🤹🎭🩰🎨🎬🎤🎧🎼🎹🥁🪘🎷🎺🪗🎸🪕🎻🎲♟️🎯🎳🎮🎰🧩")},
        {"Travel & Places", QStringLiteral("🚗🚕🚙🚌🚎🏎️🚓🚑🚒🚐🛻🚚🚛🚜🛴🚲🛵🏍️🛺🚨🚘🚡🚠🚃🚋🚞🚝🚄🚅🚈🚂🚆🚇🚊🚉✈️🛫🛬🛩️💺🛰️🚀🛸🚁🛶⛵🚤🛥️🛳️⛴️🚢⚓⛽🚧🚦🚏🗺️🗿🗽🗼🏰🏯🏟️🎡🎢🎠⛲⛱️🏖️🏝️🏜️🌋⛰️🏔️🗻🏕️⛺🛖🏠🏡🏘️🏗️🏭🏢🏬🏣🏥🏦🏨🏪🏫🏩💒🏛️⛪🕌🕍🛕🕋⛩️🛤️🛣️🗾🏞️🌅🌄🌠🎇🎆🌇🌆🏙️🌃🌌🌉🌁")},
        {"Objects", QStringLiteral("⌚📱💻⌨️🖥️🖨️🖱️🕹️💽💾💿📀📼📷📸📹🎥📽️🎞️📞☎️📟📠📺📻🎙️🎚️🎛️🧭⏱️⏲️⏰🕰️⌛⏳📡🔋🔌💡🔦🕯️🪔🧯💸💵💴💶💷🪙💰💳💎⚖️🪜🧰🪛🔧🔨⚒️🛠️⛏️🪚🔩⚙️🧱⛓️🧲🧨🪓🔪🗡️⚔️🛡️🏺🔮📿🧿💈⚗️🔭🔬🩹🩺💊💉🩸🧬🦠🧫🧪🌡️🧹🧺🧻🚿🛁🧼🪥🧽🧴🛎️🔑🗝️🚪🪑🛋️🛏️🧸🪆🖼️🪞🪟🛍️🛒🎁🎈🎏🎀🪄🪅🎊🎉🎎🏮🎐🧧✉️📩📨📧💌📥📤📦🏷️🪧📪📫📬📭📮📯📜📃📄📑🧾📊📈📉🗒️🗓️📆📅🗑️📇🗃️🗳️🗄️📋📁📂🗂️🗞️📰📓📔📒📕📗📘📙📚📖🔖🧷🔗📎🖇️📐📏🧮📌📍✂️🖊️🖋️✒️🖌️🖍️📝✏️🔍🔎🔏🔐🔒🔓")},
        {"Symbols", QStringLiteral("❤️🧡💛💚💙💜🖤🤍🤎💔❣️💕💞💓💗💖💘💝💟☮️✝️☪️🕉️☸️✡️🔯☯️☦️🛐♈♉♊♋♌♍♎♏♐♑♒♓⚛️☢️☣️✴️🆚💮🅰️🅱️🆎🆑🅾️🆘❌⭕🛑⛔📛🚫💯💢♨️🔞❗❕❓❔‼️⁉️🔅🔆〽️⚠️🚸🔱⚜️🔰♻️✅💹❇️✳️❎🌐💠Ⓜ️🌀💤🏧🚾♿🅿️🚹🚺🚼🚻🚮📶ℹ️🔤🔡🔠🆗🆙🆒🆕🆓0️⃣1️⃣2️⃣3️⃣4️⃣5️⃣6️⃣7️⃣8️⃣9️⃣🔟🔢#️⃣*️⃣▶️⏸️⏯️⏹️⏺️⏭️⏮️⏩⏪⏫⏬◀️🔼🔽➡️⬅️⬆️⬇️↗️↘️↙️↖️↕️↔️↪️↩️⤴️⤵️🔀🔁🔂🔄🔃🎵🎶➕➖➗✖️♾️💲💱™️©️®️〰️➰➿🔚🔙🔛🔝🔜✔️☑️🔘🔴🟠🟡🟢🔵🟣⚫⚪🟤🔺🔻🔸🔹🔶🔷🔳🔲▪️▫️◾◽◼️◻️🟥🟧🟨🟩🟦🟪⬛⬜🟫🔈🔇🔉🔊🔔🔕📣📢💬💭🗯️♠️♣️♥️♦️🃏🎴🀄🕐🕑🕒🕓🕔🕕🕖🕗🕘🕙🕚🕛")},
        {"Flags", QStringLiteral("🏁🚩🎌🏴🏳️🏳️‍🌈🏳️‍⚧️🏴‍☠️🇺🇳🇬🇧🇺🇸🇨🇦🇦🇺🇮🇪🇫🇷🇩🇪🇮🇹🇪🇸🇵🇹🇳🇱🇧🇪🇨🇭🇦🇹🇸🇪🇳🇴🇩🇰🇫🇮🇮🇸🇵🇱🇨🇿🇬🇷🇨🇾🇹🇷🇺🇦🇷🇺🇮🇱🇦🇪🇸🇦🇶🇦🇪🇬🇲🇦🇿🇦🇳🇬🇰🇪🇮🇳🇵🇰🇨🇳🇯🇵🇰🇷🇹🇼🇭🇰🇸🇬🇹🇭🇻🇳🇮🇩🇵🇭🇲🇾🇳🇿🇧🇷🇦🇷🇨🇱🇨🇴🇲🇽🇵🇪")},
    };
    return runs;
}

QString regionLetters(const QString& text)
{
    QString letters;
    // Regional indicators map to A to Z by arithmetic: 0x1F1E6 is 127462, plus 91 is 127553, and
    // the remainder by 128 is 65, the letter A. Other scalars are skipped, so an emoji without
    // such letters gives an empty string.
    for (const uint scalar : text.toUcs4())
        if (scalar >= 0x1F1E6 && scalar <= 0x1F1FF) letters += QChar(char16_t((scalar + 91) % 128));
    return letters;
}

QString scalarNames(const QString& text)
{
    QStringList names;
    for (const uint scalar : text.toUcs4()) {
        const UChar32 c = UChar32(scalar);
        // Joiners and selectors lack both properties and are left out, so a person joined to a
        // laptop gives ADULT PERSONAL COMPUTER.
        if (!u_hasBinaryProperty(c, UCHAR_EMOJI) && !u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) continue;
        char buffer[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
        if (U_SUCCESS(status) && length > 0) names << QString::fromLatin1(buffer, length);
    }
    return names.join(u' ');
}

// The region's English name, or the code when there is none.
QString regionName(const QString& code)
{
    // ICU reads the region out of a locale, so the code is put behind the undetermined language,
    // as in und_FR.
    const QByteArray locale = QByteArray("und_") + code.toLatin1();
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.constData(), "en_US", buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0) return code;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

} // namespace

QStringList PageEmoji::characters(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    // Each boundary closes one character, and the finder returns -1 once the text is used up.
    // Empty text gives an empty list.
    while (finder.toNextBoundary() >= 0) {
        out << text.mid(from, finder.position() - from);
        from = finder.position();
    }
    return out;
}

const std::vector<PageEmoji::Group>& PageEmoji::groups()
{
    static const std::vector<Group> made = [] {
        std::vector<Group> list;
        for (const auto& [id, run] : literals()) list.push_back({QString::fromUtf8(id), characters(run)});
        return list;
    }();
    return made;
}

const QStringList& PageEmoji::all()
{
    static const QStringList made = [] {
        QStringList list;
        QSet<QString> seen;
        for (const Group& group : groups())
            for (const QString& emoji : group.emoji)
                if (!seen.contains(emoji)) {
                    seen.insert(emoji);
                    list << emoji;
                }
        return list;
    }();
    return made;
}

const QHash<QString, QString>& PageEmoji::names()
{
    static const QHash<QString, QString> made = [] {
        QHash<QString, QString> table;
        for (const QString& emoji : all()) table.insert(emoji, name(emoji));
        return table;
    }();
    return made;
}

bool PageEmoji::isEmoji(const QString& text)
{
    if (text.isEmpty() || characters(text).size() != 1) return false;
    const QList<uint> scalars = text.toUcs4();
    const UChar32 first = UChar32(scalars.front());
    // A bare digit or a heart without its selector is an emoji scalar but is not shown as one by
    // default, so alone it fails both this test and the two-scalar test below.
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION)) return true;
    return scalars.size() >= 2 && u_hasBinaryProperty(first, UCHAR_EMOJI);
}

QString PageEmoji::name(const QString& emoji)
{
    const QString letters = regionLetters(emoji);
    // Two letters make a flag, so JP gives "japan jp flag" and can be found by country or by code.
    if (letters.size() == 2) {
        return (regionName(letters) + u' ' + letters + QStringLiteral(" flag")).toLower();
    }
    return scalarNames(emoji).toLower();
}

QStringList PageEmoji::recent()
{
    QStringList kept;
    const QVariant stored = Defaults::shared().value(QString::fromLatin1(recentKey));
    // A single string would convert to a list of one, so it is turned away along with values that
    // cannot become a list.
    if (!stored.canConvert<QStringList>() || stored.typeId() == QMetaType::QString) return kept;
    for (const QString& entry : stored.toStringList())
        if (isEmoji(entry)) kept << entry;
    return kept;
}

void PageEmoji::noteRecent(const QString& text)
{
    if (!isEmoji(text)) return;
    // The picked emoji goes first and its older entry is skipped, so a repeat moves to the front
    // instead of appearing twice. With 16 stored and a new one picked, the list reaches 17 and the
    // oldest drops off.
    QStringList list{text};
    for (const QString& entry : recent())
        if (entry != text) list << entry;
    while (list.size() > recentLimit) list.removeLast();
    Defaults::shared().set(QString::fromLatin1(recentKey), list);
}

} // namespace corbelia
