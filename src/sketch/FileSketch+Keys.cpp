#include "sketch/FileSketch.h"

#include "interface/KeyCodes.h"

#include <QKeyEvent>
#include <algorithm>

namespace corbelia {

namespace {

// The key's character whatever Shift says, lower-cased; none for keys
// without one the drawings use. Shift turns the bracket keys into braces,
// so a brace typed with Shift reads as its key: "}" is Shift and "]". A
// brace typed without Shift comes from a key of its own and is no bracket.
QChar characterOf(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(u'a' + (key - Qt::Key_A));
    if (key == Qt::Key_BracketLeft) return u'[';
    if (key == Qt::Key_BracketRight) return u']';
    if (event->modifiers() & Qt::ShiftModifier)
        if (const std::optional<QChar> base = KeyCodes::unshifted(key); base && (*base == u'[' || *base == u']'))
            return *base;
    return {};
}

} // namespace

bool FileSketch::handleKey(const QKeyEvent* event)
{
    // Every key belongs to the note being typed.
    if (m_editingNote) return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl is the command key here; Meta stands where a Control key would.
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool option = mods & Qt::AltModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const QChar character = characterOf(event);
    if (!m_active) {
        if (!command || option) return false;
        if (character == u'z') return undoOrRedo(shift);
        if (character == u'y') return undoOrRedo(true);
        return false;
    }
    if (event->key() == Qt::Key_Escape) {
        endTextEditing();
        return true;
    }
    if (command) {
        // While drawing the undo keys are the drawings' even with nothing to undo.
        if (character == u'z') {
            undoOrRedo(shift);
            return true;
        }
        if (character == u'y') {
            undoOrRedo(true);
            return true;
        }
        return false;
    }
    if (option || character.isNull()) return false;
    if (character == u't') {
        setTextTool(true);
        return true;
    }
    SketchKit kit = m_kit;
    if (character == u'e') kit.select(SketchKit::Tool::eraser());
    else if (character == u'[') kit.resize(-1);
    else if (character == u']') kit.resize(1);
    else {
        const QList<Ink::Pen>& pens = Ink::pens();
        const auto pen =
            std::find_if(pens.cbegin(), pens.cend(), [&](const Ink::Pen& entry) { return entry.key == character; });
        if (pen == pens.cend()) return false;
        kit.select(SketchKit::Tool::of(pen->id));
    }
    setKit(kit);
    return true;
}

} // namespace corbelia
