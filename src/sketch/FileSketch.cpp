#include "sketch/FileSketch.h"

#include "library/Library.h"
#include "platform/PreviewKind.h"

#include <QFileInfo>

namespace corbelia {

FileSketch& FileSketch::shared()
{
    static FileSketch* sketch = new FileSketch;
    return *sketch;
}

bool FileSketch::canSketch(const Node& node)
{
    const int kind = previewKind(node.title, node.mime);
    return kind == PreviewKind::pdf || kind == PreviewKind::picture;
}

void FileSketch::load(const Node& node)
{
    m_nodeID = node.id;
    m_letGo = nullptr;
    const std::optional<QString> url = Library::shared().url(node);
    m_base = url ? std::optional<double>(FileEdits::modificationTime(*url)) : std::nullopt;
    m_unsaveable.reset();
    if (canSketch(node) && !canSaveIntoFile(node)) {
        const QString extension = QFileInfo(node.title).suffix().toUpper();
        m_unsaveable = extension.isEmpty() ? QStringLiteral("this file") : extension + QStringLiteral(" files");
    }
}

void FileSketch::close()
{
    setActive(false);
    m_nodeID.reset();
}

void FileSketch::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
}

void FileSketch::add(const SketchStroke& stroke)
{
    QList<SketchStroke> strokes = m_strokes;
    strokes.append(stroke);
    commit(std::move(strokes), std::nullopt);
}

void FileSketch::commit(std::optional<QList<SketchStroke>> strokes, std::optional<QList<SketchNote>> notes)
{
    if (strokes) m_strokes = std::move(*strokes);
    if (notes) m_notes = std::move(*notes);
    changed();
}

void FileSketch::clear()
{
    m_strokes.clear();
    m_notes.clear();
    changed();
}

void FileSketch::removeMarks(const QSet<QUuid>& strokes, const QSet<QString>& notes)
{
    const qsizetype before = m_strokes.size() + m_notes.size();
    m_strokes.removeIf([&](const SketchStroke& stroke) { return strokes.contains(stroke.id); });
    m_notes.removeIf([&](const SketchNote& note) { return notes.contains(note.id); });
    if (m_strokes.size() + m_notes.size() != before) changed();
}

void FileSketch::changed()
{
    bool any = !m_strokes.isEmpty();
    for (const SketchNote& note : m_notes) any = any || !note.isBlank();
    m_hasAnnotations = any;
    if (m_save.kind != SaveState::Kind::saving) setSave(SaveState::idle());
    ++m_revision;
    Q_EMIT revisionChanged();
}

} // namespace corbelia
