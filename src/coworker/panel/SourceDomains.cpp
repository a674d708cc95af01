/*
 * Names the site behind a source's address and thins a list of sources to one per site.
 * uniqueSources() compares the names that sourceDomain() gives, so pages on two subdomains of one
 * site count as the same.
 */
#include "coworker/panel/SourceDomains.h"

#include <QSet>
#include <QUrl>

namespace corbelia {

QString sourceDomain(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return url;
    QStringList labels = parsed.host(QUrl::FullyEncoded).split(u'.', Qt::SkipEmptyParts);
    static const QSet<QString> generic{QStringLiteral("co"),  QStringLiteral("com"), QStringLiteral("org"),
                                       QStringLiteral("net"), QStringLiteral("ac"),  QStringLiteral("gov"),
                                       QStringLiteral("edu")};
    const qsizetype n = labels.size();
    // The n > 2 test comes first so that a host with one label never reaches at(n - 2). With
    // a.b.co.uk, "co" stands before a two-letter end, so three labels stay: b.co.uk. With a.b.com
    // two stay: b.com.
    const qsizetype keep = n > 2 && generic.contains(labels.at(n - 2)) && labels.at(n - 1).size() == 2 ? 3 : 2;
    return labels.mid(std::max<qsizetype>(0, n - keep)).join(u'.');
}

QList<CoworkerTurn::WebSource> uniqueSources(const QList<CoworkerTurn::WebSource>& sources)
{
    QList<CoworkerTurn::WebSource> kept;
    QSet<QString> seen;
    for (const CoworkerTurn::WebSource& source : sources) {
        const QString domain = sourceDomain(source.url);
        if (seen.contains(domain)) continue;
        seen.insert(domain);
        kept.append(source);
    }
    return kept;
}

QString moreSourcesLabel(int hidden)
{
    return hidden == 1 ? QStringLiteral("Show 1 more source")
                       : QStringLiteral("Show ") + QString::number(hidden) + QStringLiteral(" more sources");
}

} // namespace corbelia
