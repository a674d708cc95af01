/*
 * Checks the two gates an update passes before it is taken: the signature over the archive's
 * bytes, and the feed that says which builds may be offered. Keys and signatures come from the
 * test signer, so a good pair can be bent in one place at a time to see it refused. The feed test
 * parses a handwritten feed and passes the surviving items on to the choice of the newest build.
 */
#include "support/TestSupport.h"
#include "updates/TestSigner.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSignature.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using test::TestSigner;

namespace {

TEST(UpdateSignature, OnlyTheMakersKeyOverTheSameBytesChecks)
{
    const TestSigner maker;
    // The length is given because the text holds a zero byte: 17 characters, the zero and 11 more
    // make 29. Without it the array would end at the zero.
    const QByteArray archive = QByteArray("an update archive\0with a zero", 29);
    const QByteArray signature = maker.sign(archive);
    EXPECT_TRUE(UpdateSignature::check(archive, signature, maker.publicKey()));

    QByteArray tampered = archive;
    // Writing to the copy detaches it, so the original archive stays intact for the checks that
    // follow.
    tampered[3] = 'X';
    QByteArray bent = signature;
    // Flipping the lowest bit always changes the byte, whatever value the signature happens to
    // have there.
    bent[10] = static_cast<char>(bent[10] ^ 1);
    EXPECT_FALSE(UpdateSignature::check(tampered, signature, maker.publicKey()));
    EXPECT_FALSE(UpdateSignature::check(archive, bent, maker.publicKey()));
    EXPECT_FALSE(UpdateSignature::check(archive, signature, TestSigner::other().publicKey()));
    EXPECT_FALSE(UpdateSignature::check(archive, TestSigner::other().sign(archive), maker.publicKey()));
    EXPECT_FALSE(UpdateSignature::check(archive, signature.left(63), maker.publicKey()));
    EXPECT_FALSE(UpdateSignature::check(archive, signature, QByteArray()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive"));
    ASSERT_TRUE(test::writeFile(path, archive));
    // The file form must agree with the one in memory. The same path is then rewritten with
    // changed bytes, and a file that cannot be read counts as a failed check.
    EXPECT_TRUE(UpdateSignature::checkFile(path, signature, maker.publicKey()));
    ASSERT_TRUE(test::writeFile(path, tampered));
    EXPECT_FALSE(UpdateSignature::checkFile(path, signature, maker.publicKey()));
    EXPECT_FALSE(UpdateSignature::checkFile(dir.filePath(QStringLiteral("missing")), signature, maker.publicKey()));
}

TEST(UpdateSignature, TheFeedOffersOnlyWhatCanBeFetchedAndChecked)
{
    const QByteArray signature = TestSigner().sign("x").toBase64();
    // Of the five items, 1.5 and 1.8 survive. One bad entry drops only itself, not the feed.
    const QByteArray feed = R"({"items": [
        {"version": "1.5", "build": "43", "url": "https://h/a", "length": 10, "signature": ")" + signature + R"("},
        {"version": "1.6", "build": "44", "url": "http://h/a", "length": 10, "signature": ")" + signature + R"("},
        {"version": "1.7", "build": "45", "url": "https://h/a", "length": 10, "signature": "short"},
        {"version": "1.8", "build": "46", "url": "http://127.0.0.1:8/a", "length": 10, "signature": ")" + signature + R"(",
         "channel": "working-title", "description": "<h2>x</h2>"},
        {"version": "1.9", "build": "", "url": "https://h/a", "length": 10, "signature": ")" + signature + R"("}]})";
    const std::optional<QList<UpdateItem>> items = UpdateFeed::parse(feed);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2) << "plain HTTP elsewhere than 127.0.0.1, a bad signature, no build: left out";
    EXPECT_EQ((*items)[0].displayVersion, QStringLiteral("1.5"));
    EXPECT_FALSE((*items)[0].description);
    EXPECT_EQ((*items)[1].description, QStringLiteral("<h2>x</h2>"));

    // Build 46 is higher, but it sits in a named channel and is offered only when that channel is
    // asked for. Without it 43 wins over the installed 42, and with 43 installed nothing is left
    // to offer.
    EXPECT_EQ(UpdateFeed::newest(*items, QStringLiteral("42"), {})->build, QStringLiteral("43"));
    EXPECT_EQ(UpdateFeed::newest(*items, QStringLiteral("42"), {QStringLiteral("working-title")})->build,
              QStringLiteral("46"));
    EXPECT_FALSE(UpdateFeed::newest(*items, QStringLiteral("43"), {}));
    // A feed of the wrong form is a failure, not an empty list of items.
    EXPECT_FALSE(UpdateFeed::parse("[]"));
    EXPECT_FALSE(UpdateFeed::parse("{\"items\": 3}"));

    struct Build {
        const char* text;
        qint64 value;
    };
    // A sign is accepted, but a leading space, dots or letters make the whole text 0. The last
    // number has 20 digits and does not fit 64 bits, so it gives 0 instead of wrapping round.
    for (const Build& b : {Build{"42", 42}, Build{"+7", 7}, Build{"-3", -3}, Build{"abc", 0}, Build{"1.2.3", 0},
                           Build{"", 0}, Build{" 4", 0}, Build{"99999999999999999999", 0}})
        EXPECT_EQ(UpdateFeed::buildValue(QString::fromLatin1(b.text)), b.value) << b.text;
    // The suffix belongs to the path and goes before the query, which is kept.
    EXPECT_EQ(UpdateFeed::signatureURL(QUrl(QStringLiteral("https://h/u/feed.json?x=1"))),
              QUrl(QStringLiteral("https://h/u/feed.json.sig?x=1")));
}

} // namespace
