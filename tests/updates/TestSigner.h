#pragma once

#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <sodium.h>

namespace corbelia::test {

// Signs feeds and archives as the maker does, with the test key pair whose
// public half the test build carries (tests/updates/keys), or with a key
// made up on the spot.
class TestSigner {
public:
    // The test key pair.
    TestSigner()
        : TestSigner(QByteArray::fromBase64(readFile(test::sourcePath(u"tests/updates/keys/update-test.secret")).trimmed()))
    {
    }
    // A key pair from a 32-byte seed.
    explicit TestSigner(const QByteArray& seed)
    {
        if (sodium_init() < 0) return;
        m_public.resize(crypto_sign_PUBLICKEYBYTES);
        m_secret.resize(crypto_sign_SECRETKEYBYTES);
        if (seed.size() == crypto_sign_SEEDBYTES)
            crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(m_public.data()),
                                     reinterpret_cast<unsigned char*>(m_secret.data()),
                                     reinterpret_cast<const unsigned char*>(seed.constData()));
    }
    static TestSigner other() { return TestSigner(QByteArray(32, '\x5a')); }

    QByteArray sign(const QByteArray& data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(m_secret.constData()));
        return signature;
    }
    const QByteArray& publicKey() const { return m_public; }

private:
    QByteArray m_public;
    QByteArray m_secret;
};

} // namespace corbelia::test
