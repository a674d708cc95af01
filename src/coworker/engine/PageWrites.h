#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// How the coworker's words become a page's new document: markdown added to
// or replacing the body, and edits that change a few words in place. Both
// keep the page's own pictures and embeds where the model kept their
// markers. Pure functions; any thread.

// Why a list of edits could not be applied, in one sentence for the model.
class PageEditFailure : public std::exception {
public:
    explicit PageEditFailure(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// `made` (a document from new markdown) combined with the page's current
// document: in place of its blocks with `replace`, before them with
// `prepend`, else after them. The new JSON text, or none.
std::optional<QString> pageJSON(const QJsonObject& made, const QJsonObject& current, bool replace, bool prepend,
                                bool atCaret = false);

struct PageEdit {
    QString old;
    QString replacement;
    bool operator==(const PageEdit&) const = default;
};
// The usable (old, new) pairs of an edit_page argument: objects whose "old"
// is a non-empty string and whose "new" is a string.
std::vector<PageEdit> pageEdits(const QJsonValue& edits);
// The page after the edits, in order, as JSON text. Each old text must be
// found exactly once in the page's markdown; throws PageEditFailure.
QString applyPageEdits(const std::vector<PageEdit>& edits, const QJsonObject& page);

} // namespace corbelia
