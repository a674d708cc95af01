#include "viewers/text/TextShape.h"

#include "library/Library.h"

#include <unicode/ustring.h>

namespace corbelia {

namespace {

// Strict: a malformed or cut sequence refuses the file; nothing is repaired.
bool decodeUtf8(const char* bytes, qsizetype size, QString& out)
{
    if (size == 0) return true;
    if (size > INT32_MAX / 2) return false;
    out.resize(size); // UTF-16 never needs more units than UTF-8 has bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &length, bytes, int32_t(size), &status);
    if (U_FAILURE(status)) return false;
    out.resize(length);
    return true;
}

bool decodeUtf16(const char* bytes, qsizetype size, bool littleEndian, QString& out)
{
    if (size % 2 != 0) return false;
    out.resize(size / 2);
    auto* units = reinterpret_cast<const uchar*>(bytes);
    for (qsizetype i = 0; i < size / 2; ++i) {
        const uchar a = units[2 * i], b = units[2 * i + 1];
        out[i] = QChar(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    // Every surrogate must stand in a pair.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= out.size() || !out.at(i + 1).isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TextShape::encodingRefusal()
{
    return QStringLiteral("This file isn’t in a text encoding that can be edited here. Open it in its app to edit it.");
}

QString TextShape::binaryRefusal()
{
    return QStringLiteral("This file contains binary data. Open it in its app to edit it.");
}

TextShape::Decoded TextShape::decode(const QByteArray& bytes)
{
    Decoded result;
    TextShape& shape = result.shape;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        shape.bom = true;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        shape.encoding = Encoding::utf16le;
        shape.bom = true;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        shape.encoding = Encoding::utf16be;
        shape.bom = true;
        skip = 2;
    }
    const char* body = bytes.constData() + skip;
    const qsizetype size = bytes.size() - skip;
    QString text;
    const bool decoded = shape.encoding == Encoding::utf8
                             ? decodeUtf8(body, size, text)
                             : decodeUtf16(body, size, shape.encoding == Encoding::utf16le, text);
    if (!decoded) throw Library::SaveError(encodingRefusal());
    if (text.contains(QChar(0))) throw Library::SaveError(binaryRefusal());

    qsizetype pairs = 0, lfs = 0, crs = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n') ++lfs;
        else if (c == u'\r') {
            ++crs;
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++pairs;
        }
    }
    const qsizetype lone = lfs - pairs, loneCR = crs - pairs;
    if (loneCR > lone && loneCR > pairs) shape.cr = true;
    else if (pairs > lone) shape.crlf = true;
    if (crs > 0) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    result.text = std::move(text);
    return result;
}

QByteArray TextShape::data(const QString& edited) const
{
    QString text = edited;
    if (crlf) text.replace(u'\n', QStringLiteral("\r\n"));
    else if (cr) text.replace(u'\n', u'\r');
    QByteArray out;
    switch (encoding) {
    case Encoding::utf8:
        if (bom) out = QByteArrayLiteral("\xEF\xBB\xBF");
        out += text.toUtf8();
        break;
    case Encoding::utf16le:
    case Encoding::utf16be: {
        const bool little = encoding == Encoding::utf16le;
        out.reserve(2 + 2 * text.size());
        out += little ? QByteArrayLiteral("\xFF\xFE") : QByteArrayLiteral("\xFE\xFF");
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            out += little ? lo : hi;
            out += little ? hi : lo;
        }
        break;
    }
    }
    return out;
}

QString TextShape::label() const
{
    QString name;
    switch (encoding) {
    case Encoding::utf8: name = bom ? QStringLiteral("UTF-8 with BOM") : QStringLiteral("UTF-8"); break;
    case Encoding::utf16le: name = QStringLiteral("UTF-16 LE"); break;
    case Encoding::utf16be: name = QStringLiteral("UTF-16 BE"); break;
    }
    const QString ending = crlf ? QStringLiteral("CRLF") : cr ? QStringLiteral("CR") : QStringLiteral("LF");
    return name + QStringLiteral(" · ") + ending;
}

} // namespace corbelia
