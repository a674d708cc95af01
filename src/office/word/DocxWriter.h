#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corbelia {

// Writes a page document as a new Word package. Of the package it replaces
// only the page setup of the last section, the styles and the core
// properties survive; every other part is written afresh. Never fails: bad
// input falls back to defaults. Keeps no state; any thread.
namespace DocxWriter {

QByteArray write(const QJsonObject& document, const std::optional<QByteArray>& original, const QString& title);

// The writer's one XML escaping, for text and attribute values alike.
QString escape(const QString& text);

// The state of one save while the body is written: the numberings that
// paragraphs used, the hyperlink relationships and the pictures to store.
class BodyWriter {
public:
    struct Scope {
        qint64 level = -1;
        std::optional<QString> list; // "bullets" or "ordered-N"
        std::optional<qint64> instance;
        qint64 quote = 0;
        bool bold = false;
        bool continuation = false;
    };
    struct Link {
        QString id;
        QString target;
    };
    struct Media {
        QString id;
        QString name;
        QByteArray data;
    };
    struct Num {
        qint64 id = 0;
        QString reference;
    };

    explicit BodyWriter(qint64 widthTwips) : widthTwips(widthTwips) {}

    QStringList blocks(const QJsonArray& nodes, const Scope& scope);
    QStringList inlines(const QJsonArray& nodes, const Scope& scope);
    QString relationshipsPart() const;
    QString numberingPart() const;

    qint64 widthTwips = 9360;
    qint64 instance = 0;
    std::vector<qint64> starts;
    QHash<QString, Num> numIds;
    QStringList numOrder;
    std::vector<Link> links;
    std::vector<Media> media;
    qint64 drawings = 0; // each picture gets its own drawing id

private:
    struct RunProps {
        std::optional<QString> style;
        std::optional<QString> font;
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool underline = false;
        std::optional<QString> color;
        std::optional<qint64> size;
        std::optional<QString> shading;
        QString xml() const;
    };
    struct Cell {
        qint64 colSpan = 1;
        qint64 rowSpan = 1;
        bool continuation = false;
        bool header = false;
        QString xml;
    };
    struct Spacing {
        qint64 before = 0;
        qint64 after = 0;
        qint64 line = 0;
    };

    QString paragraphProperties(const Scope& scope, const std::optional<QString>& style,
                                const std::optional<QString>& shading, const std::optional<Spacing>& spacing);
    qint64 numId(const QString& reference, const std::optional<qint64>& instance);
    void list(const QJsonObject& node, const Scope& scope, QStringList& out);
    void codeBlock(const QJsonObject& node, const Scope& scope, QStringList& out);
    void flushLink(std::optional<QString>& link, QStringList& into, QStringList& pending);
    QString picture(const QJsonObject& attrs);
    QString table(const QJsonObject& node, const Scope& scope);
    Cell cell(const QJsonObject& node, const Scope& scope);
    static RunProps runProps(const QJsonObject& node, const Scope& scope);
    static QString run(const QString& text, const QString& props);
};

QString paragraph(const QString& properties, const QString& runs);
// A number, or a text that reads as one, cut to an integer; none otherwise.
std::optional<qint64> intValue(const QJsonValue& value);
QString hexDigest(const QByteArray& digest);

} // namespace DocxWriter

} // namespace corbelia
