#include "library/SafeFileName.h"

#include <QStringView>

namespace corbelia {

namespace {

void dropLeadingDots(QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name[i] == u'.') ++i;
    name.remove(0, i);
}

// Drops `count` characters (grapheme-agnostic Unicode scalars) from the end.
QString dropLastCharacters(const QString& text, int count)
{
    qsizetype end = text.size();
    while (count > 0 && end > 0) {
        --end;
        if (end > 0 && text[end].isLowSurrogate() && text[end - 1].isHighSurrogate()) --end;
        --count;
    }
    return text.left(end);
}

int characterCount(const QString& text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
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
