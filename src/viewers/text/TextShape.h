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
    // The status-bar words: encoding name, " · ", ending name.
    QString label() const;

    static QString encodingRefusal();
    static QString binaryRefusal();
};

struct TextShape::Decoded {
    TextShape shape;
    QString text;
};

} // namespace corbelia
