#pragma once

#include "pages/document/AttributedText.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTrouble.h"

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
    // A page that does not read, or holds too much, is not laid out at all.
    PageTrouble trouble = PageTrouble::none;

    // A page JSON laid out ahead of display, in the look its settings ask
    // for. Any thread.
    static PagePrepared fromJSON(const QString& json);
};

} // namespace corbelia
