#pragma once

#include "pages/document/AttributedText.h"

#include <QTextFormat>
#include <memory>

class QTextBlock;
class QTextCharFormat;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

Q_DECLARE_METATYPE(std::shared_ptr<corbelia::TextAttachment>)

namespace corbelia {

// The bridge between page rich text and the editor's text storage, a
// QTextDocument. The "corbelia.*" keys (and the text system's link,
// underline and attachment keys) ride as user properties of the formats:
// the paragraph keys on each block's format, the run keys on the character
// formats. A document position is the same index in the rich text: each
// block ends with one "\n", the last block's being the document's own end.
namespace PageTextBridge {

// The object type of U+FFFC characters that carry an attachment.
inline constexpr int attachmentObjectType = QTextFormat::UserObject + 1;

// The user property that carries a key; the same for the whole process.
int property(const QString& key);
// The key of a user property, or an empty string for none of ours.
QString key(int property);
// Whether a key belongs on the paragraph's block format.
bool isParagraphKey(const QString& key);

// The page keys a format carries.
Attributes attributes(const QTextFormat& format);
// Writes the keys into a format: paragraph keys are skipped on character
// formats and run keys on block formats. An attachment also makes the
// character an object of attachmentObjectType.
void write(const Attributes& attributes, QTextCharFormat& format);
void write(const Attributes& attributes, QTextBlockFormat& format);
// Clears every page key the format carries.
void clearKeys(QTextFormat& format);

// The attributes at a document position: the block's paragraph keys and
// the run keys of the character there.
Attributes attributes(const QTextDocument& document, int position);
std::shared_ptr<TextAttachment> attachment(const QTextCharFormat& format);

// The whole document, or a range of it, as page rich text.
AttributedText text(const QTextDocument& document);
AttributedText text(const QTextDocument& document, int start, int length);
// Replaces the document's content by the rich text (no undo history).
void load(QTextDocument& document, const AttributedText& text);
// Inserts rich text at the cursor, replacing its selection; each "\n" of
// the text starts a new block with the next paragraph's keys, and the block
// that receives the text's first paragraph takes that paragraph's keys.
void insert(QTextCursor& cursor, const AttributedText& text);

} // namespace PageTextBridge

} // namespace corbelia
