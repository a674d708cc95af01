#pragma once

#include "coworker/CoworkerThread.h"

#include <QList>
#include <QString>

namespace corbelia {

// The site a web source belongs to, as its chip names it: the host without
// its subdomains, keeping three labels under a two-letter country domain
// with a generic second level; the whole string when it has no host.
QString sourceDomain(const QString& url);
// One source per site, the first of each.
QList<CoworkerTurn::WebSource> uniqueSources(const QList<CoworkerTurn::WebSource>& sources);
// The more chip's words for `hidden` sources.
QString moreSourcesLabel(int hidden);

} // namespace corbelia
