#pragma once

#include <QString>
#include <map>
#include <optional>

namespace corbelia {

// Tells which language a text is written in, from the compact language
// detector's tables. Feed it text, then ask for the dominant language and
// how sure it is. Not shared between threads: each owner serialises its use.
class LanguageRecognizer {
public:
    void reset();
    // Adds `text` to what has been fed since the last reset.
    void process(const QString& text);
    // The language's ISO 639-1 code ("en", "fr", ...), or none when the
    // text is too short, not text, or in no language the tables know.
    std::optional<QString> dominantLanguage() const;
    // The likeliest languages with their probabilities in 0...1, at most
    // `maximum` of them. Empty when the detector does not call its guess
    // reliable, so a short or mixed text names a language but no odds.
    std::map<QString, double> hypotheses(int maximum) const;

private:
    struct Guess {
        std::optional<QString> language;
        std::map<QString, double> odds; // best first by probability when read
        bool made = false;
    };
    const Guess& guess() const;

    QString m_text;
    mutable Guess m_guess;
};

} // namespace corbelia
