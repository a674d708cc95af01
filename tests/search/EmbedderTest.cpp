/*
 * Checks how Embedder maps stored tags to models and how it packs a vector into bytes. Knowing a
 * tag and being able to run its model are separate questions: modelFor answers from the tag's
 * text, while isUsable and embed depend on what this computer has. The packing test fixes the byte
 * layout, a little-endian float scale followed by one signed byte per component.
 */
#include "search/Embedder.h"

#include <QtEndian>
#include <optional>
#include <vector>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(Embedder, KnowsItsModelTags)
{
    EXPECT_EQ(corbelia::Embedder::modelFor(QStringLiteral("gemma2-text-q4:256")), EmbeddingModel::gemma);
    EXPECT_EQ(corbelia::Embedder::modelFor(QStringLiteral("nl-sentence-en-512")), EmbeddingModel::sentence);
    EXPECT_EQ(corbelia::Embedder::modelFor(QStringLiteral("nl-contextual:anything")), EmbeddingModel::contextual);
    // The sentence tag must match to its end, whereas the contextual one above is known by its
    // beginning, whatever follows the colon.
    EXPECT_FALSE(corbelia::Embedder::modelFor(QStringLiteral("nl-sentence-en-256")));
    EXPECT_FALSE(corbelia::Embedder::modelFor(QString()));
    // No server build runs here, and neither system model exists: the
    // sentence model's tag is named, and no tag gives a vector or can run.
    EXPECT_EQ(corbelia::Embedder::preferredTag(), QStringLiteral("nl-sentence-en-512"));
    EXPECT_FALSE(corbelia::Embedder::meaningRunsHere());
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("gemma2-text-q4:256")));
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("nl-sentence-en-512")));
    EXPECT_FALSE(corbelia::Embedder::embed(QStringLiteral("Annual reports of the shipping company"),
                                           QStringLiteral("nl-sentence-en-512")));
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("nl-contextual:1")));
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("other")));
    EXPECT_FALSE(corbelia::Embedder::embed(QStringLiteral("words"), QStringLiteral("nl-contextual:1")));
    EXPECT_FALSE(corbelia::Embedder::embed(QStringLiteral("words"), QStringLiteral("other")));
}

TEST(Embedder, QuantisesToOneSignedByteAComponent)
{
    const auto scaleOf = [](const QByteArray& bytes) { return qFromLittleEndian<float>(bytes.constData()); };
    // The scale is the largest magnitude over 127, here 1/127. So 0.5 becomes 63.5, rounded to 64,
    // -1 becomes -127 and 0.25 becomes 31.75, rounded to 32; four scale bytes and three components
    // make 7.
    const QByteArray packed = corbelia::Embedder::quantize({0.5f, -1.0f, 0.25f});
    ASSERT_EQ(packed.size(), 7);
    EXPECT_FLOAT_EQ(scaleOf(packed), 1.0f / 127.0f);
    EXPECT_EQ(qint8(packed[4]), 64);
    EXPECT_EQ(qint8(packed[5]), -127);
    EXPECT_EQ(qint8(packed[6]), 32);
    // The largest magnitude is taken as at least 0.000001, which keeps the scale above zero for a
    // vector of zeros.
    const QByteArray zeros = corbelia::Embedder::quantize({0, 0});
    EXPECT_FLOAT_EQ(scaleOf(zeros), 0.000001f / 127.0f);
    EXPECT_EQ(zeros.mid(4), QByteArray(2, '\0'));
    // With no components the scale is still written, as if the largest magnitude were 1.
    const QByteArray empty = corbelia::Embedder::quantize({});
    ASSERT_EQ(empty.size(), 4);
    EXPECT_FLOAT_EQ(scaleOf(empty), 1.0f / 127.0f);
}

} // namespace
} // namespace corbelia::test
