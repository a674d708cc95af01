#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// The file-kind classifier every viewer choice asks: one of ten kinds from a
// file's name and its declared MIME type. A known extension always wins over
// the declared type. Callable from any thread.
namespace PreviewKind {
enum : int { pdf = 0, picture = 1, docx = 2, document = 3, spreadsheet = 4, markdown = 5, text = 6, video = 7,
             audio = 8, none = 9 };
}

int previewKind(const QString& name, const std::optional<QString>& declared);

// The MIME type the classifier decides from: the extension table, code
// extensions, plain-text file names, then a well-formed declared type, else
// "application/octet-stream".
QString previewMimeType(const QString& name, const std::optional<QString>& declared);

} // namespace corbelia
