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
    EXPECT_FALSE(corbelia::Embedder::modelFor(QStringLiteral("nl-sentence-en-256")));
    EXPECT_FALSE(corbelia::Embedder::modelFor(QString()));
    // No server build runs here: the sentence model of our own takes over;
    // no contextual model exists.
    EXPECT_EQ(corbelia::Embedder::preferredTag(), QStringLiteral("nl-sentence-en-512"));
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("gemma2-text-q4:256")));
    EXPECT_TRUE(corbelia::Embedder::isUsable(QStringLiteral("nl-sentence-en-512")));
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("nl-contextual:1")));
    EXPECT_FALSE(corbelia::Embedder::isUsable(QStringLiteral("other")));
    EXPECT_FALSE(corbelia::Embedder::embed(QStringLiteral("words"), QStringLiteral("nl-contextual:1")));
    EXPECT_FALSE(corbelia::Embedder::embed(QStringLiteral("words"), QStringLiteral("other")));
}

const QString english = QStringLiteral(
    "The quarterly report shows that revenue grew in every region, while the costs of shipping and storage fell "
    "for the second year in a row. The board will discuss the budget for next year at its meeting in March.");
const QString french = QStringLiteral(
    "Le rapport trimestriel montre que les recettes ont augmenté dans toutes les régions, tandis que les coûts "
    "d'expédition et de stockage ont baissé pour la deuxième année consécutive. Le conseil discutera du budget.");

double cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    double dot = 0;
    for (size_t i = 0; i < a.size(); ++i) dot += double(a[i]) * double(b[i]);
    return dot;
}

// Only a text surely written in another language is turned away; what is
// tested is the language sample, the first 400 characters of it.
TEST(Embedder, SentenceVectorsAreForEnglishTexts)
{
    const QString tag = QStringLiteral("nl-sentence-en-512");
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> sample;
        bool vector;
    } cases[] = {
        {"an English paragraph", english, std::nullopt, true},
        {"a French paragraph", french, std::nullopt, false},
        {"a short text of no sure language", QStringLiteral("Budget 2024"), std::nullopt, true},
        {"an English sample over a French body", french, english, true},
        {"a French sample over an English body", english, french, false},
        {"French past the first 400 characters", english + english + english + french + french, std::nullopt, true},
        {"an empty text", QString(), std::nullopt, false},
        {"no words at all", QStringLiteral("… — !!"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto vector = corbelia::Embedder::embed(c.text, tag, c.sample);
        ASSERT_EQ(vector.has_value(), c.vector);
        if (!vector) continue;
        ASSERT_EQ(vector->size(), 512u);
        EXPECT_NEAR(cosine(*vector, *vector), 1.0, 1e-5);
    }
}

TEST(Embedder, SentenceVectorsAreStableAndFollowTheWords)
{
    const QString tag = QStringLiteral("nl-sentence-en-512");
    const auto report = corbelia::Embedder::embed(QStringLiteral("Annual reports of the shipping company"), tag);
    const auto again = corbelia::Embedder::embed(QStringLiteral("Annual reports of the shipping company"), tag);
    const auto near = corbelia::Embedder::embed(QStringLiteral("The company's annual report on shipping"), tag);
    const auto far = corbelia::Embedder::embed(QStringLiteral("Recipe for lemon cake with vanilla icing"), tag);
    ASSERT_TRUE(report && again && near && far);
    // Stored vectors are compared with queries of later runs.
    EXPECT_EQ(*report, *again);
    EXPECT_GT(cosine(*report, *near), cosine(*report, *far) + 0.3);
    // The compact form keeps the direction.
    const QByteArray packed = corbelia::Embedder::quantize(*report);
    EXPECT_EQ(packed.size(), 4 + 512);
}

TEST(Embedder, QuantisesToOneSignedByteAComponent)
{
    const auto scaleOf = [](const QByteArray& bytes) { return qFromLittleEndian<float>(bytes.constData()); };
    const QByteArray packed = corbelia::Embedder::quantize({0.5f, -1.0f, 0.25f});
    ASSERT_EQ(packed.size(), 7);
    EXPECT_FLOAT_EQ(scaleOf(packed), 1.0f / 127.0f);
    EXPECT_EQ(qint8(packed[4]), 64);
    EXPECT_EQ(qint8(packed[5]), -127);
    EXPECT_EQ(qint8(packed[6]), 32);
    const QByteArray zeros = corbelia::Embedder::quantize({0, 0});
    EXPECT_FLOAT_EQ(scaleOf(zeros), 0.000001f / 127.0f);
    EXPECT_EQ(zeros.mid(4), QByteArray(2, '\0'));
    const QByteArray empty = corbelia::Embedder::quantize({});
    ASSERT_EQ(empty.size(), 4);
    EXPECT_FLOAT_EQ(scaleOf(empty), 1.0f / 127.0f);
}

} // namespace
} // namespace corbelia::test
