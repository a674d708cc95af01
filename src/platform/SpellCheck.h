#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct Hunhandle;

namespace corbelia {

// The system's spell checker: the hunspell dictionary of the user's language
// (en_US when that one is not installed), loaded on first use, and the
// application's own words. Main thread only.
class SpellCheck {
public:
    static SpellCheck& shared();
    ~SpellCheck();

    // Whether a dictionary could be loaded.
    bool available() const { return m_handle != nullptr; }
    // Whether the word is spelled correctly; true without a dictionary.
    bool isCorrect(const QString& word) const;
    // The suggestions for a word, best first.
    QStringList guesses(const QString& word) const;

    // The dictionary folders searched, first match wins.
    static QStringList dictionaryFolders();

private:
    SpellCheck();
    Hunhandle* m_handle = nullptr;
    QByteArray m_encoding;
};

} // namespace corbelia
