/*
 * Moves attributed text into a QTextDocument and back by storing attributes as numbered custom
 * properties on Qt formats. A registry shared by the whole process maps keys to property numbers
 * and back, under a lock. Paragraph keys go on block formats and other keys on character formats;
 * reading merges the two, and the run's value wins where both have a key. Loading goes through
 * insert(), and in text read back a paragraph's end stands as a newline.
 */
#include "pages/document/PageTextBridge.h"

#include "pages/document/PageKeys.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace PageTextBridge {

namespace {

// The readers start at this number with lowerBound, which passes over the properties Qt itself
// keeps below it.
constexpr int firstProperty = QTextFormat::UserProperty + 0x400;

// The key at index i of keys has the number firstProperty + i in ids. The two must grow together,
// and nothing may be removed or reordered.
struct Registry {
    QMutex lock;
    QHash<QString, int> ids;
    QStringList keys;
    Registry() {
        // The common keys first, so their properties never move.
        for (const QString& k :
             {PageKey::block, PageKey::depth, PageKey::listStart, PageKey::codeLanguage, PageKey::raw,
              PageKey::inQuote, PageKey::bold, PageKey::italic, PageKey::strike, PageKey::code, PageKey::link,
              PageKey::linkAttrs, PageKey::mention, PageKey::mentionLabel, PageKey::underline,
              PageKey::attachment}) {
            // The number is taken before the append, so the first key gets firstProperty itself
            // and the second one more.
            ids.insert(k, firstProperty + int(keys.size()));
            keys.append(k);
        }
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

// Integers are stored as qlonglong, which decodeInto finds again as LongLong. A type added to the
// variant also needs a branch there, or its values are skipped on reading.
QVariant encode(const AttributeValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return QVariant(v);
            else if constexpr (std::is_same_v<T, qint64>)
                return QVariant(qlonglong(v));
            else if constexpr (std::is_same_v<T, QString>)
                return QVariant(v);
            else if constexpr (std::is_same_v<T, QJsonObject>)
                return QVariant(v);
            else
                return QVariant::fromValue(v);
        },
        value);
}

// Puts a property's value into the attributes under the key, when it is of
// one of the attribute types.
void decodeInto(Attributes& out, const QString& key, const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        out.insert(key, value.toBool());
        return;
    case QMetaType::LongLong:
    case QMetaType::Int:
        out.insert(key, qint64(value.toLongLong()));
        return;
    case QMetaType::QString:
        out.insert(key, value.toString());
        return;
    case QMetaType::QJsonObject:
        out.insert(key, value.toJsonObject());
        return;
    default:
        break;
    }
    // The id of a registered custom type is not a compile-time constant, so it can't be a case
    // label above. A value of any other type is left out without notice.
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<TextAttachment>>())
        out.insert(key, value.value<std::shared_ptr<TextAttachment>>());
}

bool isSeparator(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

void writeInto(const Attributes& attributes, QTextFormat& format, bool paragraph) {
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        // A caller writes one half of the attributes: block formats take the paragraph keys,
        // character formats the rest.
        if (isParagraphKey(it.key()) != paragraph) continue;
        format.setProperty(property(it.key()), encode(it.value()));
    }
}

} // namespace

// A key not met before is registered here. Its number then depends on the order of first use, so
// it holds for this run of the program and doesn't belong in stored data.
int property(const QString& k) {
    Registry& r = registry();
    // Held over both the search and the insertion, so two threads asking for a new key can't give
    // it two numbers.
    QMutexLocker locker(&r.lock);
    auto it = r.ids.constFind(k);
    if (it != r.ids.constEnd()) return *it;
    const int id = firstProperty + int(r.keys.size());
    r.ids.insert(k, id);
    r.keys.append(k);
    return id;
}

QString key(int p) {
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    const int i = p - firstProperty;
    // A number below the range or not handed out yet gives an empty string, which callers take as
    // not one of these keys.
    return i >= 0 && i < r.keys.size() ? r.keys.at(i) : QString();
}

// Decides which format carries a key. A paragraph key missing from this list would be written to
// character formats instead.
bool isParagraphKey(const QString& k) {
    return k == PageKey::block || k == PageKey::depth || k == PageKey::listStart ||
           k == PageKey::codeLanguage || k == PageKey::raw || k == PageKey::inQuote;
}

Attributes attributes(const QTextFormat& format) {
    Attributes out;
    const QMap<int, QVariant> props = format.properties();
    for (auto it = props.lowerBound(firstProperty); it != props.cend(); ++it) {
        const QString k = key(it.key());
        if (!k.isEmpty()) decodeInto(out, k, it.value());
    }
    return out;
}

void write(const Attributes& attributes, QTextCharFormat& format) {
    writeInto(attributes, format, false);
    // Qt uses the object type to pick the handler that measures and draws an inline object.
    if (attachmentAttribute(attributes, PageKey::attachment)) format.setObjectType(attachmentObjectType);
}

void write(const Attributes& attributes, QTextBlockFormat& format) {
    writeInto(attributes, format, true);
}

void clearKeys(QTextFormat& format) {
    // properties() returns a copy, so clearing entries of the format doesn't disturb the loop.
    // Qt's own settings stay in place.
    const QMap<int, QVariant> props = format.properties();
    for (auto it = props.lowerBound(firstProperty); it != props.cend(); ++it)
        if (!key(it.key()).isEmpty()) format.clearProperty(it.key());
}

std::shared_ptr<TextAttachment> attachment(const QTextCharFormat& format) {
    const QVariant v = format.property(property(PageKey::attachment));
    // A missing property or one of another type gives null instead of an empty conversion.
    if (v.metaType() != QMetaType::fromType<std::shared_ptr<TextAttachment>>()) return nullptr;
    return v.value<std::shared_ptr<TextAttachment>>();
}

Attributes attributes(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) return {};
    Attributes a = attributes(block.blockFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // The end is exclusive. The position of the paragraph's separator lies in no fragment, so
        // it gets the block's attributes alone.
        if (position >= f.position() && position < f.position() + f.length()) {
            const Attributes run = attributes(f.charFormat());
            for (auto r = run.cbegin(); r != run.cend(); ++r)
                a.insert(r.key(), r.value());
            break;
        }
    }
    return a;
}

AttributedText text(const QTextDocument& document) {
    // characterCount() includes the last paragraph's separator, so the result ends in a newline,
    // and an empty document reads as a single one.
    return text(document, 0, document.characterCount());
}

// Cuts fragments and separators to the range. With paragraphs ab and cd, start 1 and length 3
// cover b, the separator at 2 and c, so the result is b, a newline and c.
AttributedText text(const QTextDocument& document, int start, int length) {
    AttributedText out;
    const int end = std::min(start + length, document.characterCount());
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const Attributes paragraph = attributes(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(f.position(), start);
            const int to = std::min(f.position() + f.length(), end);
            if (to <= from) continue;
            Attributes a = paragraph;
            const Attributes run = attributes(f.charFormat());
            for (auto r = run.cbegin(); r != run.cend(); ++r)
                a.insert(r.key(), r.value());
            out.append(f.text().mid(from - f.position(), to - from), a);
        }
        // A block's length counts its separator, so this is the position just after its text. The
        // newline takes the paragraph's attributes without those of the last run.
        const int separator = block.position() + block.length() - 1;
        if (separator >= start && separator < end) out.append(QStringLiteral("\n"), paragraph);
    }
    return out;
}

void load(QTextDocument& document, const AttributedText& text) {
    const bool undo = document.isUndoRedoEnabled();
    // Switching undo off also clears Qt's undo stack, so a load can't be undone and earlier steps
    // are gone.
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    insert(cursor, text);
    const QString& s = text.string();
    if (!s.isEmpty() && isSeparator(s.back())) {
        // The text's final "\n" is the document's own end.
        cursor.movePosition(QTextCursor::End);
        // Inserting text that ends in a separator leaves an empty paragraph behind it. Joining
        // that to the one before means one line with its newline loads as one paragraph, not two.
        cursor.deletePreviousChar();
    }
    document.setUndoRedoEnabled(undo);
}

void insert(QTextCursor& cursor, const AttributedText& text) {
    // Groups the removal and all insertions into one undo step.
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    const QString& s = text.string();
    // The block's own keys stay with whatever follows the insertion.
    QTextBlockFormat tail = cursor.blockFormat();
    // At the start of a block, the paragraph takes on the attributes of the text's first
    // character. In the middle of one, the paragraph being split keeps its own.
    if (!s.isEmpty() && cursor.atBlockStart()) {
        QTextBlockFormat head = cursor.blockFormat();
        // Old keys are cleared first, or those the new text lacks would survive from the previous
        // paragraph.
        clearKeys(head);
        write(text.attributes(0), head);
        cursor.setBlockFormat(head);
    }
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype stop = i;
        while (stop < s.size() && !isSeparator(s[stop]))
            ++stop;
        for (const AttributedText::Run& run : text.runs(i, stop - i)) {
            // A fresh format for each run, so nothing carries over from the text around the
            // cursor.
            QTextCharFormat format;
            write(run.attributes, format);
            cursor.insertText(s.mid(run.start, run.length), format);
        }
        if (stop >= s.size()) break;
        qsizetype next = stop + 1;
        // A carriage return with a line feed counts as one break, not two.
        if (s[stop] == u'\r' && next < s.size() && s[next] == u'\n') ++next;
        QTextBlockFormat nextFormat = tail;
        // When more text follows, the new paragraph gets the attributes found at its first
        // character. After a final separator it keeps tail, so what stood behind the cursor
        // retains its own paragraph keys.
        if (next < s.size()) {
            clearKeys(nextFormat);
            write(text.attributes(next), nextFormat);
        }
        // The empty character format keeps the last run's styling out of the new paragraph.
        cursor.insertBlock(nextFormat, QTextCharFormat());
        i = next;
    }
    cursor.endEditBlock();
}

} // namespace PageTextBridge

} // namespace corbelia
