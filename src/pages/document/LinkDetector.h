#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// Finds the web or mail address a typed word begins with, as a reader would
// take it: an address with its scheme, a mail address, or a bare domain
// name ("example.org/path" is taken as "http://example.org/path").
// Punctuation that usually closes a sentence or a bracket is not part of the
// address. Pure; any thread.
struct LinkMatch {
    int start = 0;
    int length = 0;
    QString url; // absolute, with its scheme
    bool operator==(const LinkMatch&) const = default;
};

std::optional<LinkMatch> detectLink(const QString& text);

} // namespace corbelia
