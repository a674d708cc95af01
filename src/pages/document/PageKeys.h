#pragma once

#include "library/Block.h"

#include <QString>

namespace corbelia {

// The attribute keys of page rich text, one shared constant each.
namespace PageKey {
inline const QString block = QStringLiteral("corbelia.block");
inline const QString depth = QStringLiteral("corbelia.depth");
inline const QString listStart = QStringLiteral("corbelia.listStart");
inline const QString inQuote = QStringLiteral("corbelia.inQuote");
inline const QString codeLanguage = QStringLiteral("corbelia.codeLanguage");
inline const QString raw = QStringLiteral("corbelia.raw");
inline const QString bold = QStringLiteral("corbelia.bold");
inline const QString italic = QStringLiteral("corbelia.italic");
inline const QString strike = QStringLiteral("corbelia.strike");
inline const QString code = QStringLiteral("corbelia.code");
inline const QString linkAttrs = QStringLiteral("corbelia.linkAttrs");
inline const QString mention = QStringLiteral("corbelia.mention");
inline const QString mentionLabel = QStringLiteral("corbelia.mentionLabel");
// The text system's own keys: an integer underline style, a link address
// (string) and the attachment object of a U+FFFC character.
inline const QString underline = QStringLiteral("underline");
inline const QString link = QStringLiteral("link");
inline const QString attachment = QStringLiteral("attachment");
} // namespace PageKey

inline constexpr QChar lineSeparator = QChar(0x2028);
inline constexpr QChar objectReplacement = QChar(0xFFFC);

// Bullet, numbered, to-do and done items.
bool isList(Block block);
// The kinds whose text is typed and styled as text (not quote, code, divider, raw).
bool isTextBlock(Block block);
// The kinds that take a depth.
bool isIndentable(Block block);

} // namespace corbelia
