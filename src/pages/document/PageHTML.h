#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace corbelia {

// A small forgiving reader of HTML (web pages, word processors' pasteboard
// HTML with Word list paragraphs, editors of the page vocabulary) into page
// documents. Never reports an error: what it does not understand is dropped
// or flattened into text.
class PageHTML {
public:
    struct Element;
    using Item = std::variant<std::shared_ptr<Element>, QString>;
    struct Element {
        QString tag;
        QHash<QString, QString> attrs;
        QList<Item> children;
        std::optional<QString> listMarker;
    };
    struct Marks {
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool underline = false;
        bool code = false;
    };

    // Open elements nest at most this deep; deeper start tags add their
    // content to the deepest element, so the converter's recursion is bounded.
    static constexpr int maximumDepth = 200;

    static std::optional<QJsonObject> document(const QString& html);
    static std::shared_ptr<Element> parse(const QString& html);
    static QJsonArray blocks(const Element& element, const Marks& marks, const std::optional<QString>& link);
    static QJsonArray inlineNodes(const Element& element, const Marks& marks, const std::optional<QString>& link);
    static QString decodeEntities(const QString& text);
};

} // namespace corbelia
