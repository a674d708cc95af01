#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace corbelia {

// What a build of the application is configured with rather than what a
// user chooses: the addresses of the services it talks to, the analytics
// project key, the key update archives are signed with, and its build
// number. Set at configure time (see src/updates/CMakeLists.txt).
namespace BuildSettings {
// The analytics service's batch endpoint (an HTTPS URL whose path is
// "/batch/").
QUrl analyticsBatchURL();
// The analytics project key, sent in every batch's body.
QString analyticsProjectKey();
// The built-in update feed.
QUrl updateFeedURL();
// The raw 32-byte Ed25519 public key that update feeds and archives must be
// signed with; empty when the build carries none, and then no update is
// ever installed.
QByteArray updatePublicKey();
// The maker's web site, without a trailing slash.
QString websiteAddress();
// The build number ("CFBundleVersion"), a whole number that grows with
// every build.
QString buildNumber();
} // namespace BuildSettings

} // namespace corbelia
