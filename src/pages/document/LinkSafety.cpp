#include "pages/document/LinkSafety.h"

#include <QRegularExpression>

namespace corbelia {

namespace {

// The scheme as a browser reads it: leading white space and control
// characters skipped, tabs and line breaks inside ignored, case folded.
QString schemeOf(const QString& address)
{
    QString compact;
    for (QChar c : address) {
        if (c.unicode() <= 0x20 || c == u'\x7f') continue;
        compact += c;
        if (c == u':' || c == u'/' || c == u'?' || c == u'#') break;
    }
    static const QRegularExpression scheme(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*):)"));
    const QRegularExpressionMatch m = scheme.match(compact);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace

bool isSafeLink(const QString& address)
{
    const QString scheme = schemeOf(address);
    if (scheme.isEmpty()) return true;
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") return true;
    return scheme == u"corbelia" && address.trimmed().startsWith(QStringLiteral("corbelia://item/"));
}

bool isSafePictureSource(const QString& address)
{
    const QString scheme = schemeOf(address);
    if (scheme == u"http" || scheme == u"https") return true;
    return scheme == u"data" && address.trimmed().toLower().startsWith(QStringLiteral("data:image/"));
}

} // namespace corbelia
