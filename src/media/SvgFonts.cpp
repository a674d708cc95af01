#include "media/SvgFonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <utility>

namespace corbelia::SvgFonts {

namespace {

// The names of a CSS family list, their quotes taken off.
QStringList names(const QString& list)
{
    QStringList out;
    QString name;
    QChar quote;
    const auto finish = [&] {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty()) out.append(trimmed);
        name.clear();
    };
    for (const QChar c : list) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                name += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u',') {
            finish();
        } else {
            name += c;
        }
    }
    finish();
    return out;
}

// The system's default face of a generic family, or none for a name that
// is not one.
QString generic(const QString& name)
{
    static const std::pair<const char*, QFont::StyleHint> kinds[] = {
        {"serif", QFont::Serif},         {"sans-serif", QFont::SansSerif}, {"monospace", QFont::Monospace},
        {"cursive", QFont::Cursive},     {"fantasy", QFont::Fantasy},
    };
    for (const auto& [word, hint] : kinds) {
        if (name.compare(QLatin1String(word), Qt::CaseInsensitive) != 0) continue;
        QFont font{QString::fromLatin1(word)};
        font.setStyleHint(hint);
        return QFontInfo(font).family();
    }
    return {};
}

// Text taken as Latin-1 (each byte one character, so that the bytes come
// back as they were) and the text it stands for in UTF-8.
QString fromBytes(const QString& latin1)
{
    return QString::fromUtf8(latin1.toLatin1());
}

QString toBytes(const QString& text)
{
    return QString::fromLatin1(text.toUtf8());
}

QString unescaped(QString xml)
{
    xml.replace(QLatin1String("&quot;"), QLatin1String("\""));
    xml.replace(QLatin1String("&apos;"), QLatin1String("'"));
    xml.replace(QLatin1String("&#34;"), QLatin1String("\""));
    xml.replace(QLatin1String("&#39;"), QLatin1String("'"));
    xml.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return xml;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped().replace(u'\'', QLatin1String("&apos;"));
}

// `text` with every match of `pattern` replaced by what `with` makes of it
// (the match as it was when it gives none).
template <typename With> QString replaced(const QString& text, const QRegularExpression& pattern, With with)
{
    QString out;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += with(m);
        from = m.capturedEnd();
    }
    if (from == 0) return text;
    return out + text.mid(from);
}

// The declarations of a style attribute with their family lists resolved,
// each family written in `quote` marks (the other kind than the
// attribute's own) and escaped as the attribute's text.
QString resolvedStyle(const QString& css, QChar quote)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"re((?<![\w-])(font-family\s*:\s*)((?:"[^"]*"|'[^']*'|[^;}"'!<])*))re"));
    return replaced(css, declaration, [&](const QRegularExpressionMatch& m) {
        const QString list = m.captured(2);
        const QString chosen = family(fromBytes(unescaped(list)));
        if (chosen.isEmpty()) return m.captured(0);
        qsizetype end = list.size();
        while (end > 0 && list.at(end - 1).isSpace()) --end;
        return m.captured(1) + quote + escaped(toBytes(chosen)) + quote + list.mid(end);
    });
}

} // namespace

QString family(const QString& list)
{
    // The face drawn for a name the system knows nothing of.
    static const QString fallback = QFontInfo(QFont(QStringLiteral("No Such Family Anywhere"))).family();
    for (const QString& name : names(list)) {
        const QString standIn = generic(name);
        if (!standIn.isEmpty()) return standIn;
        // A family of its own, or one whose face the system stands in for
        // it (Times drawn in a face of the same measures).
        const QString drawn = QFontInfo(QFont(name)).family();
        if (QFontDatabase::hasFamily(name) || drawn != fallback) return drawn;
    }
    return {};
}

QByteArray withSystemFamilies(const QByteArray& svg)
{
    // Fonts are known only to a GUI application.
    if (!svg.contains("font-family") || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return svg;
    const QString text = QString::fromLatin1(svg);
    static const QRegularExpression attribute(
        QStringLiteral(R"re((?<![\w:.-])(font-family|style)(\s*=\s*)(?:"([^"]*)"|'([^']*)'))re"));
    const QString out = replaced(text, attribute, [](const QRegularExpressionMatch& m) {
        const bool doubled = m.capturedStart(3) >= 0;
        const QString value = doubled ? m.captured(3) : m.captured(4);
        const QChar quote = doubled ? u'"' : u'\'';
        QString written;
        if (m.captured(1) == u"style") {
            written = resolvedStyle(value, doubled ? u'\'' : u'"');
        } else {
            const QString chosen = family(fromBytes(unescaped(value)));
            written = chosen.isEmpty() ? value : escaped(toBytes(chosen));
        }
        return m.captured(1) + m.captured(2) + quote + written + quote;
    });
    if (out == text) return svg;
    return out.toLatin1();
}

} // namespace corbelia::SvgFonts
