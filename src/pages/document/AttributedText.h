#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corbelia {

// The base of objects that ride on one U+FFFC character of page text: mention
// chips and the views of tables, pictures and embeds.
class TextAttachment {
public:
    virtual ~TextAttachment();
};

using AttributeValue = std::variant<bool, qint64, QString, QJsonObject, std::shared_ptr<TextAttachment>>;
using Attributes = QMap<QString, AttributeValue>;

// Typed reads of one attribute; none when absent or of another type.
std::optional<QString> stringAttribute(const Attributes& attributes, const QString& key);
std::optional<qint64> intAttribute(const Attributes& attributes, const QString& key);
std::optional<QJsonObject> objectAttribute(const Attributes& attributes, const QString& key);
bool isTrue(const Attributes& attributes, const QString& key);
std::shared_ptr<TextAttachment> attachmentAttribute(const Attributes& attributes, const QString& key);
template <typename T>
std::shared_ptr<T> attachmentOf(const Attributes& attributes, const QString& key)
{
    return std::dynamic_pointer_cast<T>(attachmentAttribute(attributes, key));
}

// A string with runs of attribute maps: the flat rich text in which pages are
// edited, converted and excerpted. Pure value type, usable on any thread.
// Neighbouring runs with equal attributes are always joined.
class AttributedText {
public:
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        Attributes attributes;
    };
    // One paragraph: [start, start + length) without its separator,
    // [start, end) with it.
    struct Paragraph {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype end = 0;
    };

    AttributedText() = default;
    explicit AttributedText(const QString& text, const Attributes& attributes = {});

    const QString& string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    bool isEmpty() const { return m_string.isEmpty(); }
    const std::vector<Run>& runs() const { return m_runs; }

    void append(const QString& text, const Attributes& attributes = {});
    void append(const AttributedText& text);

    // The attributes at an index below length(); the run's bounds when asked.
    const Attributes& attributes(qsizetype index, qsizetype* runStart = nullptr, qsizetype* runEnd = nullptr) const;
    // The runs overlapping [start, start + length), clipped to it.
    std::vector<Run> runs(qsizetype start, qsizetype length) const;

    void addAttribute(const QString& key, const AttributeValue& value, qsizetype start, qsizetype length);
    // Adds every pair, replacing keys present.
    void addAttributes(const Attributes& attributes, qsizetype start, qsizetype length);
    void removeAttribute(const QString& key, qsizetype start, qsizetype length);
    void replace(qsizetype start, qsizetype length, const AttributedText& text);
    AttributedText mid(qsizetype start, qsizetype length) const;

    // Paragraphs as the text system counts them: separated by "\n", "\r",
    // "\r\n" or U+2029; no empty paragraph after a final separator.
    std::vector<Paragraph> paragraphs() const;
    std::vector<Paragraph> paragraphs(qsizetype start, qsizetype length) const;
    // The paragraph holding index (the last one at the end of the text).
    Paragraph paragraph(qsizetype index) const;

    bool operator==(const AttributedText&) const;

private:
    qsizetype runIndex(qsizetype index) const;
    // Splits so that a run starts at index; returns that run's position.
    size_t splitAt(qsizetype index);
    void normalize();
    template <typename F>
    void edit(qsizetype start, qsizetype length, F&& change);

    QString m_string;
    std::vector<Run> m_runs;
};

} // namespace corbelia
