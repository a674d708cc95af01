#include "office/word/PackageCheck.h"
#include "office/XNode.h"
#include "platform/ZipArchive.h"
#include "WordPackage.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

const QString document = QStringLiteral("word/document.xml");

QString paragraphs(int count)
{
    return QStringLiteral("<w:p><w:r><w:t>A sentence of a sound report.</w:t></w:r></w:p>").repeated(count);
}

} // namespace

// The check decides while it inflates: a part nested past the readers' depth
// at its start is refused for that, though its end cannot be inflated; a
// package that is merely damaged is not judged hostile, and neither is a
// sound one or a file that is no package.
TEST(PackageCheck, RefusesWhatPassesABoundBeforeAnyDamage)
{
    const QString deep = QStringLiteral("<w:p>").repeated(XNode::maxDepth + 1) + QStringLiteral("</w:p>").repeated(XNode::maxDepth + 1);
    const QByteArray sound = test::wordPackage(paragraphs(100'000));
    const QByteArray deepFirst = test::wordPackage(deep + paragraphs(100'000));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused;
    };
    const Case cases[] = {
        {"sound", sound, false},
        {"sound, damaged tail", test::damagedTail(sound, document), false},
        {"nested too deep", deepFirst, true},
        {"nested too deep, damaged tail", test::damagedTail(deepFirst, document), true},
        {"no package", QByteArray("PK\x03\x04 not a package"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_EQ(PackageCheck::refusesBytes(c.bytes), c.refused);
    }
    // The damage lies where the whole part is inflated.
    EXPECT_FALSE(ZipArchive::open(test::damagedTail(deepFirst, document))->data(document));
}
