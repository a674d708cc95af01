#include "library/SafeFileName.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <vector>

namespace corbelia {

namespace {

void dropLeadingDots(QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name[i] == u'.') ++i;
    name.remove(0, i);
}

// The starts of the text's characters: grapheme clusters, so that an
// accent stays with its letter and an emoji sequence or a flag stays whole.
std::vector<qsizetype> characterStarts(const QString& text)
{
    std::vector<qsizetype> starts;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = clusters.toNextBoundary()) starts.push_back(at);
    return starts;
}

// Drops `count` characters from the end.
QString dropLastCharacters(const QString& text, int count)
{
    const std::vector<qsizetype> starts = characterStarts(text);
    if (static_cast<qsizetype>(starts.size()) <= count) return QString();
    return text.left(starts[starts.size() - static_cast<size_t>(count)]);
}

qsizetype characterCount(const QString& text)
{
    return static_cast<qsizetype>(characterStarts(text).size());
}

} // namespace

QString safeFileName(const QString& title)
{
    QString name = title;
    name.replace(u'/', u'-');
    name.remove(QChar(0));
    name = name.trimmed();
    dropLeadingDots(name);
    if (name.isEmpty()) name = QStringLiteral("Corbelia");
    while (name.toUtf8().size() > 240) {
        const qsizetype dot = name.lastIndexOf(u'.');
        QString base = name;
        std::optional<QString> extension;
        if (dot >= 0) {
            const QString b = name.left(dot);
            const QString e = name.mid(dot + 1);
            if (characterCount(b) >= 9 && e.toUtf8().size() <= 32) {
                base = b;
                extension = e;
            }
        }
        name = dropLastCharacters(base, 8);
        if (extension) name += u'.' + *extension;
        if (name.isEmpty()) break;
    }
    dropLeadingDots(name);
    if (name.isEmpty()) name = QStringLiteral("Corbelia");
    return name;
}

} // namespace corbelia
