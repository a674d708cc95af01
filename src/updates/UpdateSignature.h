#pragma once

#include <QByteArray>
#include <QString>

namespace corbelia {

// Checks Ed25519 detached signatures (libsodium) against a public key: the
// update feed's and each update archive's, so that nothing reaches this
// computer's copy of the application unless the maker's key signed it.
class UpdateSignature {
public:
    // Whether `signature` (64 raw bytes) signs `data` under `publicKey` (32
    // raw bytes). Any other length is no signature.
    static bool check(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);
    // The same over a whole file, read without copying it.
    static bool checkFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);
};

} // namespace corbelia
