/*
 * Holds one hunspell handle for the whole process and answers spelling questions through it. The
 * constructor tries each language in each folder and keeps the first dictionary that opens, along
 * with the encoding it declares. Both queries convert the word into that encoding, and guesses()
 * converts the answers back. With no dictionary, every word passes and there are no suggestions.
 */
#include "platform/SpellCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <hunspell.h>

namespace corbelia {

QStringList SpellCheck::dictionaryFolders() {
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts"),
            QStringLiteral("/usr/share/myspell")};
}

namespace {

QByteArray encoded(const QString& word, const QByteArray& encoding) {
    QStringEncoder encoder(encoding.constData());
    // An encoding name Qt has no converter for falls back to UTF-8; decoded() does the same, so
    // both directions agree.
    if (!encoder.isValid()) return word.toUtf8();
    return encoder.encode(word);
}

QString decoded(const char* bytes, const QByteArray& encoding) {
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid()) return QString::fromUtf8(bytes);
    return decoder.decode(QByteArray(bytes));
}

// The application's own words, which its texts use and no system dictionary
// has: its name and the key names it writes.
const QStringList ownWords = {QStringLiteral("Corbelia"), QStringLiteral("Ctrl"), QStringLiteral("Esc")};

} // namespace

SpellCheck& SpellCheck::shared() {
    static SpellCheck checker;
    return checker;
}

SpellCheck::SpellCheck() {
    QStringList names{QLocale().name(), QStringLiteral("en_US")};
    // Language is the outer loop, so the user's own language is tried in all folders before en_US
    // gets a turn. With de_DE, that is three de_DE pairs, then three en_US pairs.
    for (const QString& name : names) {
        for (const QString& folder : dictionaryFolders()) {
            const QString aff = folder + u'/' + name + QStringLiteral(".aff");
            const QString dic = folder + u'/' + name + QStringLiteral(".dic");
            if (!QFileInfo::exists(aff) || !QFileInfo::exists(dic)) continue;
            m_handle = Hunspell_create(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
            if (!m_handle) continue;
            m_encoding = QByteArray(Hunspell_get_dic_encoding(m_handle));
            // Added to the running handle only, so this has to happen on each load, and after
            // m_encoding is known.
            for (const QString& word : ownWords)
                Hunspell_add(m_handle, encoded(word, m_encoding).constData());
            return;
        }
    }
}

SpellCheck::~SpellCheck() {
    if (m_handle) Hunspell_destroy(m_handle);
}


bool SpellCheck::isCorrect(const QString& word) const {
    if (!m_handle || word.isEmpty()) return true;
    return Hunspell_spell(m_handle, encoded(word, m_encoding).constData()) != 0;
}

QStringList SpellCheck::guesses(const QString& word) const {
    QStringList out;
    if (!m_handle || word.isEmpty()) return out;
    char** list = nullptr;
    const int n = Hunspell_suggest(m_handle, &list, encoded(word, m_encoding).constData());
    for (int i = 0; i < n; ++i) out.append(decoded(list[i], m_encoding));
    // hunspell allocated the list and must free it; the strings were already converted into out by
    // then.
    if (list) Hunspell_free_list(m_handle, &list, n);
    return out;
}

} // namespace corbelia
