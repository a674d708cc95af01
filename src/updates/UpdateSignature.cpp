#include "updates/UpdateSignature.h"

#include <QFile>
#include <sodium.h>

namespace corbelia {

namespace {

bool ready()
{
    // sodium_init is safe to call again; it answers 1 once it has run.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

bool checkBytes(const unsigned char* data, qint64 size, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!ready() || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), data,
                                       static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace

bool UpdateSignature::check(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    return checkBytes(reinterpret_cast<const unsigned char*>(data.constData()), data.size(), signature, publicKey);
}

bool UpdateSignature::checkFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() == 0) return checkBytes(nullptr, 0, signature, publicKey);
    const uchar* mapped = file.map(0, file.size());
    if (!mapped) return check(file.readAll(), signature, publicKey);
    const bool good = checkBytes(mapped, file.size(), signature, publicKey);
    file.unmap(const_cast<uchar*>(mapped));
    return good;
}

} // namespace corbelia
