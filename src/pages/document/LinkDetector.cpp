#include "pages/document/LinkDetector.h"

#include <QRegularExpression>

namespace corbelia {

namespace {

// Characters that end a sentence or close a bracket after an address.
bool trailing(QChar c) {
    static const QString set = QStringLiteral(".,;:!?\"'\u201D\u2019>]");
    return set.contains(c);
}

// Drops closing punctuation from the end of an address; a ")" stays when it
// closes a "(" inside the address itself.
int trimmedLength(const QString& text, int length) {
    while (length > 0) {
        const QChar c = text.at(length - 1);
        if (c == u')') {
            const QStringView body = QStringView(text).left(length);
            if (body.count(u'(') >= body.count(u')')) break;
            --length;
            continue;
        }
        if (!trailing(c)) break;
        --length;
    }
    return length;
}

} // namespace

std::optional<LinkMatch> detectLink(const QString& text) {
    // An address with a scheme that names a host, or a mail address with
    // its scheme.
    static const QRegularExpression withScheme(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(//[^\\s/?#]+[^\\s]*|[^\\s]+@[^\\s]+)"));
    static const QRegularExpression mail(
        QStringLiteral("^[A-Za-z0-9._%+-]+@(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}\\b"));
    // A host name whose last label is letters only, with an optional port
    // and path.
    static const QRegularExpression domain(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}(?::\\d{1,5})?(?=$|[/?#:"
                       ".,;!\"'\u201D\u2019>\\])])(?:[/?#][^\\s]*)?"));
    if (const QRegularExpressionMatch m = withScheme.match(text); m.hasMatch()) {
        const int length = trimmedLength(text, int(m.capturedLength(0)));
        if (length <= m.capturedLength(1) + 1) return std::nullopt;
        return LinkMatch{0, length, text.left(length)};
    }
    if (const QRegularExpressionMatch m = mail.match(text); m.hasMatch()) {
        const int length = trimmedLength(text, int(m.capturedLength(0)));
        return LinkMatch{0, length, QStringLiteral("mailto:") + text.left(length)};
    }
    if (const QRegularExpressionMatch m = domain.match(text); m.hasMatch()) {
        const int length = trimmedLength(text, int(m.capturedLength(0)));
        if (length == 0) return std::nullopt;
        return LinkMatch{0, length, QStringLiteral("http://") + text.left(length)};
    }
    return std::nullopt;
}

} // namespace corbelia
