/*
 * Checks the bytes JSONWriter produces: a whole object against a fixed text, a parsed text written
 * back unchanged, and single strings against a slow reference encoder inside the last test. All
 * comparisons are byte for byte, so spacing, key order and the choice of escapes count as well as
 * the meaning.
 */
#include "platform/JSONWriter.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(JSONWriter, WritesCompactWithEscapedSlashSortedKeysAndIntegers)
{
    // The keys are given as b, a, c, big and expected as a, b, big, c. The 3.0 in the array is
    // expected without a fraction, as 3.
    const QJsonObject object{{QStringLiteral("b"), 2},
                             {QStringLiteral("a"), QStringLiteral("x/y \"q\" \\ \n\t\u0001 é 😀")},
                             {QStringLiteral("c"), QJsonArray{1.5, true, QJsonValue::Null, 3.0}},
                             {QStringLiteral("big"), qint64(1234567890123)}};
    EXPECT_EQ(JSONWriter::data(object).value(),
              QByteArray(R"({"a":"x\/y \"q\" \\ \n\t\u0001 é 😀","b":2,"big":1234567890123,"c":[1.5,true,null,3]})"));
}

TEST(JSONWriter, ReadsBackWhatItWrites)
{
    // The keys are already sorted and there are no blanks, so the text can come back identical.
    const QByteArray text = R"({"content":[{"attrs":{"level":2},"type":"heading"}],"type":"doc"})";
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    EXPECT_EQ(JSONWriter::data(doc.object()).value(), text);
}

// Long texts, escapes and other characters at every place in them, and half
// a surrogate pair: written as escaping each character and converting the
// runs between escapes to UTF-8 writes them.
TEST(JSONWriter, StringsOfAnyLengthAndCharacters)
{
    // The reference: characters that need no escape gather in a run, which is converted to UTF-8
    // when an escape or the end of the text comes.
    const auto expected = [](const QString& text) {
        QByteArray out = "\"";
        QString plain;
        const auto flush = [&] {
            out += plain.toUtf8();
            plain.clear();
        };
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'"' || u == u'\\' || u == u'/' || u < 0x20) {
                flush();
                static const QHash<char16_t, QByteArray> named{{u'"', "\\\""}, {u'\\', "\\\\"}, {u'/', "\\/"},
                                                               {u'\b', "\\b"}, {u'\f', "\\f"},  {u'\n', "\\n"},
                                                               {u'\r', "\\r"}, {u'\t', "\\t"}};
                out += named.value(u, QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0'));
            } else {
                // The run stays UTF-16 until it is flushed, so both halves of a surrogate pair are
                // converted together; one at a time, 😀 would be lost.
                plain += c;
            }
        }
        flush();
        return out + '"';
    };
    QString mixed;
    for (int i = 0; i < 1500; ++i)
        mixed += QString::fromUtf8(i % 7 == 0 ? "é" : i % 11 == 0 ? "😀" : i % 13 == 0 ? "\"/" : "a");
    // The second text has its quote at index 511 and its line break at 512; in the third, the two
    // halves of 😀 take those same places. The fifth has surrogate halves standing alone, one of
    // them at the very end.
    const QString texts[] = {
        QString(2000, u'x'),
        QString(511, u'x') + QStringLiteral("\"\n") + QString(600, u'y'),
        QString(510, u'x') + QStringLiteral("é😀\u0001") + QString(520, u'z'),
        mixed,
        QStringLiteral("half ") + QChar(0xd83d) + QStringLiteral("x ") + QChar(0xde00) + QChar(0xd83d),
        QString(),
    };
    for (const QString& text : texts) {
        // Text already in the buffer has to stay in front of what is appended.
        QByteArray out = "prefix";
        JSONWriter::appendString(out, text);
        EXPECT_EQ(out, "prefix" + expected(text)) << text.left(40).toStdString();
    }
}
