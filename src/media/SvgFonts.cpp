#include "media/SvgFonts.h"

#include "platform/ReadAhead.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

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

// A rule of a style sheet that sets a family: the element it selects (a
// type, a class, both, or an id) and the family drawn for its list.
struct FamilyRule {
    QString type, kind, id;
    QString chosen;
    int weight; // the selector's specificity: an id, then a class, then a type
};

// The rules of the style elements of `text` whose declarations set a
// family the system has, in the sheets' order; selectors other than the
// simple ones are passed over.
std::vector<FamilyRule> sheetRules(const QString& text)
{
    static const QRegularExpression element(QStringLiteral(R"re(<style\b[^>]*(?<!/)>(.*?)</style\s*>)re"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression section(QStringLiteral(R"re(<!\[CDATA\[(.*?)\]\]>)re"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rule(QStringLiteral(R"re(([^{}]+)\{([^{}]*)\})re"));
    static const QRegularExpression declaration(
        QStringLiteral(R"re((?<![\w-])font-family\s*:\s*((?:"[^"]*"|'[^']*'|[^;}"'!])*))re"));
    static const QRegularExpression simple(QStringLiteral(R"re(^([A-Za-z][\w-]*)?(?:\.([\w-]+))?$|^#([\w-]+)$)re"));
    std::vector<FamilyRule> rules;
    for (auto sheets = element.globalMatch(text); sheets.hasNext();) {
        QString css = sheets.next().captured(1);
        // A CDATA section's text is as written; the rest is XML text.
        QString plain;
        qsizetype from = 0;
        for (auto it = section.globalMatch(css); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            plain += unescaped(css.mid(from, m.capturedStart() - from)) + m.captured(1);
            from = m.capturedEnd();
        }
        plain += unescaped(css.mid(from));
        for (auto each = rule.globalMatch(plain); each.hasNext();) {
            const QRegularExpressionMatch r = each.next();
            const QRegularExpressionMatch d = declaration.match(r.captured(2));
            if (!d.hasMatch()) continue;
            const QString chosen = family(fromBytes(d.captured(1)));
            if (chosen.isEmpty()) continue;
            for (const QString& selector : r.captured(1).split(u',')) {
                const QRegularExpressionMatch m = simple.match(selector.trimmed());
                if (!m.hasMatch() || selector.trimmed().isEmpty()) continue;
                const FamilyRule found{m.captured(1), m.captured(2), m.captured(3), chosen, 0};
                rules.push_back(found);
                rules.back().weight = (found.id.isEmpty() ? 0 : 100) + (found.kind.isEmpty() ? 0 : 10) +
                                      (found.type.isEmpty() ? 0 : 1);
            }
        }
    }
    return rules;
}

// The pattern of the attribute `name` of a start tag, and the value it
// finds there, or none.
QRegularExpression attributePattern(const char* name)
{
    return QRegularExpression(
        QStringLiteral(R"re((?<![\w:.-])%1\s*=\s*(?:"([^"]*)"|'([^']*)'))re").arg(QLatin1String(name)));
}

std::optional<QString> attributeOf(const QString& attributes, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch m = pattern.match(attributes);
    if (!m.hasMatch()) return std::nullopt;
    return unescaped(m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
}

// `text` with the families its style sheets set written as font-family
// attributes of the elements they select: the renderer takes sizes and
// colours from a sheet but no family. A sheet's rule wins over an
// element's own attribute, and its style attribute over both.
QString withSheetFamilies(const QString& text)
{
    if (!text.contains(QLatin1String("<style"))) return text;
    const std::vector<FamilyRule> rules = sheetRules(text);
    if (rules.empty()) return text;
    static const QRegularExpression tag(QStringLiteral(R"re(<([A-Za-z][\w:.-]*)(\s[^<>]*?)?(/?)>)re"));
    static const QRegularExpression ownFamily(
        QStringLiteral(R"re(\s(?<![\w:.-])font-family\s*=\s*(?:"[^"]*"|'[^']*'))re"));
    static const QRegularExpression kindAttribute = attributePattern("class"), idAttribute = attributePattern("id"),
                                    styleAttribute = attributePattern("style");
    return replaced(text, tag, [&](const QRegularExpressionMatch& m) {
        const QString type = m.captured(1);
        QString attributes = m.captured(2);
        if (type == u"style") return m.captured(0);
        const QStringList kinds =
            attributeOf(attributes, kindAttribute).value_or(QString()).split(u' ', Qt::SkipEmptyParts);
        const QString id = attributeOf(attributes, idAttribute).value_or(QString());
        const FamilyRule* best = nullptr;
        for (const FamilyRule& rule : rules) {
            if ((!rule.type.isEmpty() && rule.type != type) || (!rule.kind.isEmpty() && !kinds.contains(rule.kind)) ||
                (!rule.id.isEmpty() && rule.id != id))
                continue;
            if (!best || rule.weight >= best->weight) best = &rule;
        }
        if (!best || attributeOf(attributes, styleAttribute).value_or(QString()).contains(QLatin1String("font-family")))
            return m.captured(0);
        attributes.remove(ownFamily);
        return u'<' + type + attributes + QStringLiteral(" font-family=\"") + escaped(toBytes(best->chosen)) + u'"' +
               m.captured(3) + u'>';
    });
}

} // namespace

QString family(const QString& list)
{
    // Pictures are drawn on the thumbnails' threads too, maybe while the
    // launch still reads Qt's font list, in which each name below is looked
    // up without its lock.
    ReadAhead::fontList().wait();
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
    const QString sheeted = withSheetFamilies(text);
    static const QRegularExpression attribute(
        QStringLiteral(R"re((?<![\w:.-])(font-family|style)(\s*=\s*)(?:"([^"]*)"|'([^']*)'))re"));
    const QString out = replaced(sheeted, attribute, [](const QRegularExpressionMatch& m) {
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
