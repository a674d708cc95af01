#pragma once

#include "library/UndoJournal.h"

namespace corbelia {

class Library;

// An edit of `library` becomes a change of the undo journal's open step.
// The journal serves one library at a time; an edit of another library
// takes it over (reading that library's own steps back first), so that
// one library's steps never land in another's rows or undo manager.
// Main thread only.
void recordEdit(Library& library, const UndoJournal::Change& change);

} // namespace corbelia
