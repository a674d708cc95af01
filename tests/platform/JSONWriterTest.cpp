#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(JSONWriter, WritesCompactWithEscapedSlashSortedKeysAndIntegers)
{
    const QJsonObject object{{QStringLiteral("b"), 2},
                             {QStringLiteral("a"), QStringLiteral("x/y \"q\" \\ \n\t\u0001 é 😀")},
                             {QStringLiteral("c"), QJsonArray{1.5, true, QJsonValue::Null, 3.0}},
                             {QStringLiteral("big"), qint64(1234567890123)}};
    EXPECT_EQ(JSONWriter::data(object).value(),
              QByteArray(R"({"a":"x\/y \"q\" \\ \n\t\u0001 é 😀","b":2,"big":1234567890123,"c":[1.5,true,null,3]})"));
}

TEST(JSONWriter, ReadsBackWhatItWrites)
{
    const QByteArray text = R"({"content":[{"attrs":{"level":2},"type":"heading"}],"type":"doc"})";
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    EXPECT_EQ(JSONWriter::data(doc.object()).value(), text);
}
