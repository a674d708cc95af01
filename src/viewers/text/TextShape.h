#pragma once

#include <QByteArray>
#include <QString>

namespace corbelia {

// The form an editable text file was found in (its encoding, byte-order mark
// and line endings), so that an edit writes it back the same way instead of
// converting a Windows or UTF-16 file on the quiet. Editors work on text whose
// every line break is "\n"; the shape turns bytes into that text and back.
// Pure: no files, no state, any thread.
struct TextShape {
    enum class Encoding { utf8, utf16le, utf16be };

    Encoding encoding = Encoding::utf8;
    bool bom = false;  // always set for UTF-16, which is told only by its mark
    bool crlf = false; // CR LF wins over `cr` if both were ever set
    bool cr = false;

    bool operator==(const TextShape&) const = default;

    struct Decoded;
    // The shape and the "\n" text of a file's bytes. Throws Library::SaveError
    // with the refusal sentence for bytes that are not editable text.
    static Decoded decode(const QByteArray& bytes);
    // The bytes of an edited "\n" text in this shape; cannot fail.
    QByteArray data(const QString& text) const;
    // The "\n" text an editor shows for a file's text as found: every line
    // break ("\r\n", "\r", "\n", and the paragraph separator, which a text
    // document keeps as a break of its own) as "\n", all else as it stands.
    static QString lines(const QString& found);
    // The text as found with one edit that made `lines(found)` into `edited`:
    // what lies before and after the changed stretch keeps its exact form
    // (a mixed file's odd line ending included), and the breaks typed take
    // the file's ending.
    QString edit(const QString& found, const QString& edited) const;
    // The bytes of a text whose line breaks are already the file's own.
    QByteArray encode(const QString& found) const;
    // The status-bar words: encoding name, " · ", ending name.
    QString label() const;

    static QString encodingRefusal();
    static QString binaryRefusal();
};

struct TextShape::Decoded {
    TextShape shape;
    QString text;
    // The text exactly as the file holds it, its mark left out: an edit is
    // written into it, so that an untouched character keeps its bytes.
    QString found;
};

} // namespace corbelia
