#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// Word edits on a page: each edit gives old words copied from the page as
// the coworker read it (markdown blocks apart by blank lines, pictures and
// embeds as numbered markers) and the markdown that goes in their place.
// The old words must be found exactly once; the blocks they touch are made
// again from the changed markdown, and a table whose cells only change
// their words keeps its merged cells and cell settings. The edits of one
// call apply all together or not at all. Pure functions; any thread (the
// tool server runs them too).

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

struct PageEdit {
    QString old;
    QString replacement;
    bool operator==(const PageEdit&) const = default;
};

// The edits of an edit_page call: each non-empty object with a string
// "old"; "new" when it is a string, else nothing.
std::vector<PageEdit> pageEdits(const QJsonValue& edits);

// The document after the edits, in order; throws PageEditFailure.
QJsonObject applyWordEdits(const std::vector<PageEdit>& edits, const QJsonObject& page);
// The same as the JSON text to store.
QString applyPageEdits(const std::vector<PageEdit>& edits, const QJsonObject& page);

namespace WordEdits {

// The text of each block as the coworker reads the page: "[picture N]" for
// the Nth picture or embed, the block's markdown otherwise.
QStringList blockTexts(const QJsonArray& blocks, const QList<std::optional<int>>& numbers);
// Up to nine (start, length) ranges where the old words are: exactly when
// they occur, else with every run of white space counted as one space.
QList<std::pair<qsizetype, qsizetype>> findOldWords(const QString& old, const QString& page);
// Runs of white space as one space (none leading); for each unit of the
// result, where it came from.
std::pair<QString, QList<qsizetype>> foldWhitespace(const QString& text);
// The table to keep when an edit rewrote a table's words: the old table
// with only the changed cells' contents when its shape held, the new one
// when every old cell was plain; throws PageEditFailure otherwise.
QJsonObject writeTableBack(const QJsonObject& made, const QJsonObject& old, const QString& oldText,
                           const QString& label);

} // namespace WordEdits

} // namespace corbelia
