/*
 * Decoding picks an encoding from the leading mark, converts strictly, then keeps two copies of
 * the result: `found`, with its breaks untouched, and `text`, with CR LF and CR turned into "\n".
 * One ending is chosen for the whole file by counting. There are two ways back to bytes: data()
 * gives every "\n" that one ending, while edit() splices only the changed stretch into `found`,
 * and its result suits encode(), which leaves breaks alone.
 */
#include "viewers/text/TextShape.h"

#include "library/Library.h"

#include <unicode/ustring.h>

namespace corbelia {

namespace {

// Strict: a malformed or cut sequence refuses the file; nothing is repaired.
bool decodeUtf8(const char* bytes, qsizetype size, QString& out)
{
    if (size == 0) return true;
    // ICU counts in int32_t, so this bound keeps the casts below from cutting a size short.
    if (size > INT32_MAX / 2) return false;
    out.resize(size); // UTF-16 never needs more units than UTF-8 has bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &length, bytes, int32_t(size), &status);
    // Pure ASCII fills the buffer exactly, which ICU reports as a missing terminator; that is a
    // warning, not a failure, so it passes.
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
        // The bytes 41 00 give U+0041 when little-endian, 00 41 when big-endian.
        out[i] = QChar(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
    }
    // Every surrogate must stand in a pair.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= out.size() || !out.at(i + 1).isLowSurrogate()) return false;
            // Steps over the low half, which the next turn would otherwise refuse as unpaired.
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
    // With no mark the encoding stays UTF-8.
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
    // U+0000 is valid in both encodings, so the decoders let it through. Unmarked UTF-16 with
    // Latin letters usually ends here too: "A" as 41 00 is valid UTF-8.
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
    // Taken before the replacements below, which would lose the original breaks.
    result.found = text;
    // A pair was counted in `lfs` and in `crs`, so it comes off both. "a\r\nb\nc\r\n" has lfs 3,
    // crs 2, pairs 2: one lone LF, no lone CR, hence CR LF.
    const qsizetype lone = lfs - pairs, loneCR = crs - pairs;
    // At most one flag is set. CR must outnumber both others, and CR LF must outnumber LF;
    // otherwise, as with no breaks at all, the file counts as LF.
    if (loneCR > lone && loneCR > pairs) shape.cr = true;
    else if (pairs > lone) shape.crlf = true;
    if (crs > 0) {
        // Pairs go first: replacing "\r" first would make two breaks of each.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    result.text = std::move(text);
    return result;
}

QByteArray TextShape::data(const QString& edited) const
{
    QString text = edited;
    // Expects "\n" breaks only; a "\r\n" already there would become "\r\r\n".
    if (crlf) text.replace(u'\n', QStringLiteral("\r\n"));
    else if (cr) text.replace(u'\n', u'\r');
    return encode(text);
}

namespace {

// The length of the line break that starts at `i` of the text as found, 0
// where none does.
qsizetype breakAt(const QString& found, qsizetype i)
{
    // `i` must lie inside the text and not on the second half of a pair, which would count as
    // another break; callers step on by the length returned.
    const char16_t c = found.at(i).unicode();
    if (c == u'\r') return i + 1 < found.size() && found.at(i + 1) == u'\n' ? 2 : 1;
    return c == u'\n' || c == QChar::ParagraphSeparator ? 1 : 0;
}

} // namespace

QString TextShape::lines(const QString& found)
{
    QString text;
    text.reserve(found.size());
    for (qsizetype i = 0; i < found.size();) {
        const qsizetype line = breakAt(found, i);
        text += line ? QChar(u'\n') : found.at(i);
        i += line ? line : 1;
    }
    return text;
}

QString TextShape::edit(const QString& found, const QString& edited) const
{
    const QString before = lines(found);
    const qsizetype most = std::min(before.size(), edited.size());
    qsizetype head = 0;
    while (head < most && before.at(head) == edited.at(head)) ++head;
    // Limited to what the head left over, so that repeated characters aren't claimed twice: "aa"
    // made "aaa" has head 2, tail 0 and "a" typed.
    qsizetype tail = 0;
    while (tail < most - head && before.at(before.size() - 1 - tail) == edited.at(edited.size() - 1 - tail)) ++tail;
    if (head == before.size() && head == edited.size()) return found;
    // Where the unchanged head and tail end in the text as found: each "\n"
    // of the shown text stands for one break of whatever form.
    const auto place = [&found](qsizetype shown) {
        qsizetype i = 0;
        for (qsizetype n = 0; n < shown && i < found.size(); ++n) {
            const qsizetype line = breakAt(found, i);
            i += line ? line : 1;
        }
        return i;
    };
    QString typed = edited.mid(head, edited.size() - head - tail);
    if (crlf) typed.replace(u'\n', QStringLiteral("\r\n"));
    else if (cr) typed.replace(u'\n', u'\r');
    // The tail is placed by its position in `before`, the only text that matches `found`. With
    // "a\r\nb\nc" edited to "a\nbX\nc", head is 3 and tail 2; both places are 4, giving
    // "a\r\nbX\nc".
    return found.left(place(head)) + typed + found.mid(place(before.size() - tail));
}

QByteArray TextShape::encode(const QString& text) const
{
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
        // Written without asking `bom`, because decode() would take UTF-16 without its mark for
        // UTF-8.
        out += little ? QByteArrayLiteral("\xFF\xFE") : QByteArrayLiteral("\xFE\xFF");
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // U+20AC splits into lo AC and hi 20, written AC 20 or 20 AC.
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
    // Tests `crlf` before `cr`, as data() and edit() do, so the label names the ending they write.
    const QString ending = crlf ? QStringLiteral("CRLF") : cr ? QStringLiteral("CR") : QStringLiteral("LF");
    return name + QStringLiteral(" · ") + ending;
}

} // namespace corbelia
