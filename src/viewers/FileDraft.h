#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corbelia {

// The unsaved state of one file's editor, kept as a small JSON file so that
// edits outlive closing the viewer, quitting or a crash until they are saved
// or discarded. A text editor keeps `text` ("\n" breaks, not yet in the
// file's own form); a page-based editor keeps the page JSON in `doc`.
struct FileDraft {
    int v = 1;
    double base = 0; // the file's modification time the edits were made against
    std::optional<QString> text;
    std::optional<QString> doc;
    double at = 0;   // when the draft was written

    bool operator==(const FileDraft&) const = default;

    // Compact JSON without absent keys; times are written in their shortest
    // exact form, so they read back as the same doubles.
    QByteArray encoded() const;
    // None for bytes that are not a draft object with `v`, `base` and `at`;
    // a draft of another version decodes, and readers refuse it by `v`.
    static std::optional<FileDraft> decode(const QByteArray& bytes);
};

} // namespace corbelia
