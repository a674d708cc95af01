#pragma once

#include "pages/AttributedText.h"
#include "pages/PageJSON.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "support/TestSupport.h"

namespace corbelia::test {

inline QJsonObject object(const char* json)
{
    return PageJSON::parseObject(QByteArray(json)).value_or(QJsonObject());
}

inline QJsonArray array(const char* json)
{
    return object((QByteArray("{\"a\":") + json + "}").constData()).value(QStringLiteral("a")).toArray();
}

inline QString written(const QJsonValue& value)
{
    return JSONWriter::string(value).value_or(QStringLiteral("<unwritable>"));
}

} // namespace corbelia::test
