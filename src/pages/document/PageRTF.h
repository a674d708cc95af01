#pragma once

#include "pages/document/AttributedText.h"
#include "office/document/RTFReader.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace corbelia {

// RTF from the pasteboard as a page document: paragraphs with their list
// kind and depth (typed list markers left out), bold, italic, strike,
// underline and links; pictures, fonts, colours and sizes are not kept.
namespace PageRTF {

// None for data that is not RTF or holds no text.
std::optional<QJsonObject> rtfDocument(const QByteArray& rtf);
// Appends one read paragraph to page rich text, ending it with a line break.
void appendRTFParagraph(const RTFReader::Paragraph& paragraph, AttributedText& into);
// Appends one read run, with its page marks, to the paragraph being built.
void appendRTFRun(const RTFReader::Run& run, const QString& text, AttributedText& paragraph);

} // namespace PageRTF

} // namespace corbelia
