#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "platform/Notifications.h"
#include "search/Search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QVariant>
#include <memory>

namespace corbelia {

namespace {

const QString driverVerbNotification = QStringLiteral("app.corbelia.test-driver-verb");
constexpr int paletteLimit = 30;
constexpr int paletteLinesShown = 12;
constexpr int paletteSnippetShown = 100;

} // namespace

void WorkspaceIndex::listenForTestVerbs()
{
    const QString driver = qEnvironmentVariable("CORBELIA_DRIVER");
    if (driver.isEmpty()) return;
    const QString log = driver + QStringLiteral(".index");
    Notifications::shared().observe(driverVerbNotification, QCoreApplication::instance(),
                                    [this, log](const QVariant& object) {
                                        const QStringList words = object.toStringList();
                                        if (words.size() < 2 || words.first() != u"index") return;
                                        runTestVerb(words.mid(1), log);
                                    });
}

void WorkspaceIndex::runTestVerb(const QStringList& words, const QString& log)
{
    if (words.isEmpty()) return;
    const QString rest = words.mid(1).join(u' ');
    if (words.first() == u"palette") {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        Search::shared().find(rest, false, std::nullopt, std::nullopt, paletteLimit, {},
                              [rest, log, clock](const Search::Hits& hits) {
                                  const double ms = double(clock->nsecsElapsed()) / 1e6;
                                  appendLine(QStringLiteral("palette \"") + rest + QStringLiteral("\" ") +
                                                 QString::asprintf("%.1f", ms) + QStringLiteral(" ms, ") +
                                                 QString::number(hits.size()) + QStringLiteral(" hits"),
                                             log);
                                  for (qsizetype i = 0; i < hits.size() && i < paletteLinesShown; ++i) {
                                      const Search::Hit& hit = hits[i];
                                      appendLine(QStringLiteral("  ") + hit.node.title + QStringLiteral(" p") +
                                                     (hit.page ? QString::number(*hit.page) : QStringLiteral("-")) +
                                                     QStringLiteral(" · ") +
                                                     hit.snippet.value_or(QString()).left(paletteSnippetShown),
                                                 log);
                                  }
                              });
    }
}

void WorkspaceIndex::appendLine(const QString& line, const QString& log)
{
    QFile file(log);
    // Append when it opens, else the line starts the file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write((line + u'\n').toUtf8());
}

} // namespace corbelia
