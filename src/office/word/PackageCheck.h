#pragma once

#include <QByteArray>
#include <QString>

namespace corbelia {

// Whether an Office package (.docx, .xlsx, .pptx and their kin) is hostile
// by the bounds our own readers keep: an XML part nested past the tree's
// depth or inflating past the per-part cap, or parts that together hold far
// more than any document. Checked without building trees, in bounded memory,
// before such a file is handed to an outside converter, which keeps no such
// bounds. A file that is no ZIP package is not judged here (false). Any
// thread.
namespace PackageCheck {

constexpr qint64 partLimit = 64LL * 1024 * 1024;
constexpr qint64 packageBytes = 512LL * 1024 * 1024;
constexpr qint64 packageElements = 4'000'000;

bool refuses(const QString& path);
bool refusesBytes(const QByteArray& bytes);

} // namespace PackageCheck

} // namespace corbelia
