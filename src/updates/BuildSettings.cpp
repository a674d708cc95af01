/*
 * Turns the CORBELIA_ macros of the build into Qt values; only the public key is checked on the
 * way.
 */
#include "updates/BuildSettings.h"

namespace corbelia::BuildSettings {

QUrl analyticsBatchURL()
{
    return QUrl(QStringLiteral(CORBELIA_ANALYTICS_URL));
}

QString analyticsProjectKey()
{
    return QStringLiteral(CORBELIA_ANALYTICS_KEY);
}

QUrl updateFeedURL()
{
    return QUrl(QStringLiteral(CORBELIA_UPDATE_FEED));
}

QByteArray updatePublicKey()
{
    const QByteArray key = QByteArray::fromBase64(QByteArrayLiteral(CORBELIA_UPDATE_PUBLIC_KEY));
    // fromBase64 skips invalid characters instead of failing, so the decoded length is what
    // decides.
    return key.size() == 32 ? key : QByteArray();
}

QString websiteAddress()
{
    return QStringLiteral(CORBELIA_WEBSITE);
}

QString buildNumber()
{
    return QStringLiteral(CORBELIA_BUILD_NUMBER);
}

} // namespace corbelia::BuildSettings
