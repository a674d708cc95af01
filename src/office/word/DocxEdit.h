#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <variant>

namespace corbelia {

// A Word document turned into a page document that the page editor edits,
// with what the page cannot carry reported beside it. A pure function of
// the file: any thread, nothing kept between calls.
namespace DocxEdit {

enum class Failure { unreadable, tooLong };

struct Converted {
    QJsonObject doc;
    qint64 omitted = 0;   // pictures left out
    QStringList notKept;  // "headers and footers", "comments", "equations", "charts and shapes"
    bool tracked = false;
    QStringList notes;    // "footnotes", "endnotes"
};

// The largest page handed to the editor: paragraphs, table rows and notes.
constexpr qint64 mostBlocks = 6000;
// Base64 characters of picture data placed into one page.
constexpr qint64 pictureBudget = 5'872'025;

QString message(Failure failure);
std::variant<Converted, Failure> pageDocument(const QString& path);

} // namespace DocxEdit

} // namespace corbelia
