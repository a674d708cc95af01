#pragma once

#include "library/FileEdits.h"

#include <QString>

namespace corbelia {

// How the last save of an editor or a drawing into its file went, as the
// viewer's save banner shows it.
struct SaveState {
    enum class Kind { idle, saving, saved, conflict, error };
    Kind kind = Kind::idle;
    QString message; // the sentence of an error

    static SaveState idle() { return {}; }
    static SaveState saving() { return {Kind::saving, {}}; }
    static SaveState saved() { return {Kind::saved, {}}; }
    static SaveState conflict() { return {Kind::conflict, {}}; }
    static SaveState error(const QString& message) { return {Kind::error, message}; }
    // A conflict or an error: its words show in red.
    bool failed() const { return kind == Kind::conflict || kind == Kind::error; }
    bool operator==(const SaveState&) const = default;
};

// A failed save in one sentence.
QString saveFailureSentence(const FileEdits::SaveFailure& failure);
// "Can’t find “name” on this Mac. It may have been moved to the Trash or be
// on a disk that isn’t connected.", in this platform's words.
QString missingFileMessage(const QString& url);

} // namespace corbelia
