#pragma once

#include "office/document/DocBlock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// Text-only previews of documents that are not Word files: RTF files,
// PowerPoint presentations and the ZIP-packed OpenDocument kinds, read into
// the document model with one paragraph per source paragraph and one titled
// section per slide. Layout, artwork and media are dropped, and the first
// block says so. Pure and synchronous; the file is only read.
namespace DocPreview {

// None when the file cannot be read as one of the supported kinds, or
// holds XML nested deeper or larger than the Office readers take.
std::optional<std::vector<DocBlock>> previewBlocks(const QString& path);
// The same of a file's bytes, its kind named by its lower-case extension.
std::optional<std::vector<DocBlock>> previewBlocks(const QByteArray& bytes, const QString& extension);

// The visible text of an RTF document, paragraphs and line breaks as line
// feeds, at most about 200,000 characters; empty for text that is not RTF.
QString rtfText(const QByteArray& rtf);

const QString& previewNote();

// The pieces the preview is made of, for the tests.
std::vector<DocBlock> slideBlocks(const QStringList& slides, const QString& prefix);
std::vector<DocBlock> paragraphBlocks(const QString& xml, const QString& prefix);
QString fragmentText(const QString& fragment);
QString numericReferencesDecoded(const QString& text);
qint64 slideNumber(const QString& path);

constexpr int slidesShown = 100;
constexpr int paragraphsShown = 2000;
constexpr qint64 charactersShown = 200'000;
constexpr qint64 paragraphCharacters = 10'000;

} // namespace DocPreview

} // namespace corbelia
