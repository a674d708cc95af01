#pragma once

#include "office/document/DocBlock.h"

#include <QStringList>
#include <optional>

namespace corbelia {

// The Word debugging modes, tried in this order, each only with enough
// values after it:
//   --docx-write PAGE.json EARLIER.docx|- TITLE OUT.docx
//   --docx-edit-dump FILE.docx   the page document as JSON, a summary on stderr
//   --docx-dump FILE             the preview blocks, one line each
// None when no mode applies; otherwise the exit status, 1 when the input
// could not be read or the output not written.
std::optional<int> runDocxDump(const QStringList& arguments);

// One block as a line for people: its kind, its fields, nested values.
QString debugText(const DocBlock& block);

} // namespace corbelia
