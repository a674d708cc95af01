// Any text as a page's stored document: read as a page or refused as
// unreadable or too large, never a crash; what is read stays within the
// nesting and paragraph length an editor lays out, and what is refused
// brings no document with it. A short input is also read repeated to about
// a megabyte, so that an opening among the inputs nests far past any page.
#include "pages/document/PageTrouble.h"

#include <QJsonArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace corbelia;

// The deepest nesting of "content" and the longest paragraph's text.
std::pair<int, qsizetype> measure(const QJsonObject& document)
{
    int deepest = 0;
    qsizetype longest = 0;
    std::vector<std::pair<QJsonObject, int>> pending{{document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = std::move(pending.back());
        pending.pop_back();
        deepest = std::max(deepest, depth);
        qsizetype paragraph = 0;
        for (const QJsonValue& child : node.value(QStringLiteral("content")).toArray()) {
            const QJsonObject object = child.toObject();
            paragraph += object.value(QStringLiteral("text")).toString().size();
            if (object.contains(QStringLiteral("content"))) pending.push_back({object, depth + 1});
        }
        longest = std::max(longest, paragraph);
    }
    return {deepest, longest};
}

void exercise(const QString& json)
{
    const PageTroubles::Read read = PageTroubles::read(json);
    if (read.trouble != PageTrouble::none) {
        if (!read.document.isEmpty()) std::abort();
        return;
    }
    if (json.size() > PageTroubles::storedLimit) std::abort();
    const auto [depth, paragraph] = measure(read.document);
    if (depth > PageTroubles::depthLimit || paragraph > PageTroubles::paragraphLimit) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    exercise(json);
    if (size > 0 && size <= 64) exercise(json.repeated(qsizetype(1'000'000 / size)));
    return 0;
}
