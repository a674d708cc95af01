#pragma once

#include "pages/AttributedText.h"
#include "pages/PageStyle.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

// A page read from the database and turned into rich text ahead of display.
struct PagePrepared {
    QString json;
    std::optional<double> stamp;
    AttributedText text;
    PageStyle::Look look;
    std::optional<QJsonObject> attrs;

    // A page JSON laid out ahead of display, in the look its settings ask
    // for; an unreadable JSON counts as an empty page. Any thread.
    static PagePrepared fromJSON(const QString& json);
};

} // namespace corbelia
