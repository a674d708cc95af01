/*
 * Judges whether a stored page's JSON can be edited, and words the notice when it can't. read
 * checks the length, then parses, then hands the tree to walk, which stops at the first trouble it
 * meets; sentence turns that trouble into the text for the user.
 */
#include "pages/document/PageTrouble.h"

#include "pages/document/PageJSON.h"

#include <QJsonArray>

#include <vector>

namespace corbelia::PageTroubles {

namespace {

// Walks the tree with a stack of its own, so that the depth of a hostile
// document never becomes the depth of our stack.
PageTrouble walk(const QJsonObject& document)
{
    struct Step {
        QJsonObject node;
        int depth;
    };
    std::vector<Step> pending{{document, 0}};
    while (!pending.empty()) {
        // The step is moved out before pop_back destroys its slot. The pushes below can reallocate
        // the vector, so a reference into it would dangle.
        const Step step = std::move(pending.back());
        pending.pop_back();
        // The root has depth 0, so a node at depth 200 passes and one at 201 is refused.
        if (step.depth > depthLimit) return PageTrouble::unreadable;
        const QJsonObject& node = step.node;
        const QJsonValue content = node.value(QStringLiteral("content"));
        if (content.isUndefined() || content.isNull()) continue;
        if (!content.isArray()) return PageTrouble::unreadable;
        // Sums the text of this node's direct children, so a paragraph split into many runs is
        // measured as a whole; the next node starts again from 0.
        qsizetype paragraph = 0;
        for (const QJsonValue& child : content.toArray()) {
            if (!child.isObject()) return PageTrouble::unreadable;
            const QJsonObject object = child.toObject();
            const QJsonValue text = object.value(QStringLiteral("text"));
            if (text.isString()) {
                paragraph += text.toString().size();
                if (paragraph > paragraphLimit) return PageTrouble::tooLarge;
            } else if (!text.isUndefined() && !text.isNull()) {
                return PageTrouble::unreadable;
            }
            if (object.contains(QStringLiteral("content"))) pending.push_back({object, step.depth + 1});
        }
    }
    return PageTrouble::none;
}

} // namespace

Read read(const QString& json)
{
    Read result;
    if (json.size() > storedLimit) {
        result.trouble = PageTrouble::tooLarge;
        return result;
    }
    if (json.trimmed().isEmpty()) return result;
    // walk measures the parsed tree before it is moved into the result, so the document stays
    // empty on trouble.
    std::optional<QJsonObject> document = PageJSON::parseKeepingWideIntegers(json);
    if (!document)
        result.trouble = PageTrouble::unreadable;
    else if ((result.trouble = walk(*document)) == PageTrouble::none)
        result.document = std::move(*document);
    return result;
}

QString sentence(PageTrouble trouble)
{
    switch (trouble) {
    case PageTrouble::none: return {};
    case PageTrouble::unreadable:
        return QStringLiteral("This page couldn’t be read, so it opens read-only. What it holds is kept as it was.");
    case PageTrouble::tooLarge:
        return QStringLiteral("This page is too large to open here, so it opens read-only. What it holds is kept as it "
                              "was.");
    }
    return {};
}

} // namespace corbelia::PageTroubles
