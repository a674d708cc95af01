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

qsizetype characterCount(const QString& text)
{
    return static_cast<qsizetype>(characterStarts(text).size());
}

// UTF-8 sizes of every prefix of the text, by UTF-16 position, as toUtf8
// writes it (a surrogate without its partner becomes one "?").
std::vector<qsizetype> prefixSizes(QStringView text)
{
    std::vector<qsizetype> sizes(static_cast<size_t>(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        qsizetype bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (QChar::isHighSurrogate(c))
            bytes = i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 4 : 1;
        else if (QChar::isLowSurrogate(c))
            bytes = i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()) ? 0 : 1;
        sizes[static_cast<size_t>(i) + 1] = sizes[static_cast<size_t>(i)] + bytes;
    }
    return sizes;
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
    // Each round splits the name and cuts 8 characters from the end of the
    // part it cuts; rounds that would split the same way again run on one
    // reading of that part, so a very long title costs no more than its length.
    while (name.toUtf8().size() > 240) {
        const qsizetype dot = name.lastIndexOf(u'.');
        std::optional<QString> extension;
        if (dot >= 0 && characterCount(name.left(dot)) >= 9 && name.mid(dot + 1).toUtf8().size() <= 32)
            extension = name.mid(dot + 1);
        const QString unit = extension ? name.left(dot) : name;
        const qsizetype extensionBytes = extension ? 1 + extension->toUtf8().size() : 0;
        const std::vector<qsizetype> starts = characterStarts(unit);
        const std::vector<qsizetype> sizes = prefixSizes(unit);
        size_t keep = starts.size();
        const auto end = [&](size_t kept) { return kept == starts.size() ? unit.size() : starts[kept]; };
        qsizetype lastDot = unit.size();
        while (true) {
            keep = keep > 8 ? keep - 8 : 0;
            if (keep == 0) break;
            const qsizetype length = end(keep);
            if (sizes[static_cast<size_t>(length)] + extensionBytes <= 240) break;
            if (extension) {
                if (keep < 9) break; // the next round no longer keeps the extension apart
            } else {
                // The next round may find an extension to keep: let it decide afresh.
                if (lastDot >= 0) lastDot = unit.lastIndexOf(u'.', std::min(lastDot, length - 1));
                if (lastDot >= 0 && sizes[static_cast<size_t>(length)] - sizes[static_cast<size_t>(lastDot) + 1] <= 32) break;
            }
        }
        name = unit.left(keep == 0 ? 0 : end(keep));
        if (extension) name += u'.' + *extension;
        if (name.isEmpty()) break;
    }
    dropLeadingDots(name);
    if (name.isEmpty()) name = QStringLiteral("Corbelia");
    return name;
}

QString numberedFileName(const QString& title, int n)
{
    const QString name = safeFileName(title);
    if (n <= 1) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot < name.size() - 1) return name.left(dot) + u' ' + QString::number(n) + name.mid(dot);
    return name + u' ' + QString::number(n);
}

} // namespace corbelia
