// Any bytes as Office XML, in both namings and as a stream: a tree never
// nests past the reader's depth, and walking and freeing it never recurses
// without bound. A short input is also read repeated to about a megabyte, so
// that an opening tag among the inputs nests a hundred thousand deep.
#include "office/XNode.h"

#include <cstdint>
#include <cstdlib>

namespace {

using corbelia::ReadBudget;
using corbelia::XNode;

int depthOf(const XNode& root)
{
    int deepest = 0;
    std::vector<std::pair<const XNode*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : node->children)
            pending.push_back({child.get(), depth + 1});
    }
    return deepest;
}

void exercise(const QByteArray& bytes)
{
    for (const XNode::Naming* naming : {&XNode::Naming::word(), &XNode::Naming::deck()}) {
        ReadBudget budget(ReadBudget::defaultBytes, 200'000);
        if (const auto root = XNode::parse(bytes, *naming, &budget)) {
            if (depthOf(*root) > XNode::maxDepth || budget.spent())
                std::abort();
            (void)root->allText();
            (void)root->descendants(QStringLiteral("w:p"));
        }
    }
    ReadBudget budget;
    XNode::stream(bytes, {QStringLiteral("x:row"), QStringLiteral("si"), QStringLiteral("a")},
                  [](const std::shared_ptr<XNode>& node) {
                      if (depthOf(*node) > XNode::maxDepth)
                          std::abort();
                      return true;
                  }, XNode::Naming::word(), &budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    exercise(bytes);
    if (size > 0 && size <= 64)
        exercise(bytes.repeated(qsizetype(1'000'000 / size)));
    return 0;
}
