#include "platform/LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>

#include <algorithm>
#include <vector>

namespace corbelia {

void LanguageRecognizer::reset()
{
    m_text.clear();
    m_guess = {};
}

void LanguageRecognizer::process(const QString& text)
{
    m_text += text;
    m_guess = {};
}

const LanguageRecognizer::Guess& LanguageRecognizer::guess() const
{
    if (m_guess.made) return m_guess;
    m_guess.made = true;
    // The detector reads valid UTF-8 only; QString's encoder never gives less.
    const QByteArray utf8 = m_text.toUtf8();
    if (utf8.isEmpty()) return m_guess;
    CLD2::Language top3[3];
    int percent3[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    const CLD2::Language found = CLD2::DetectLanguageSummary(utf8.constData(), int(utf8.size()), true, top3, percent3,
                                                             &textBytes, &reliable);
    // With no letters to score, the detector still names its default
    // language: that is no finding.
    if (textBytes == 0 || found == CLD2::UNKNOWN_LANGUAGE || found == CLD2::TG_UNKNOWN_LANGUAGE) return m_guess;
    m_guess.language = QString::fromLatin1(CLD2::LanguageCode(found));
    if (!reliable) return m_guess;
    for (int i = 0; i < 3; ++i) {
        if (top3[i] == CLD2::UNKNOWN_LANGUAGE || top3[i] == CLD2::TG_UNKNOWN_LANGUAGE || percent3[i] <= 0) continue;
        // The detector gives each language's share of the text's bytes.
        m_guess.odds[QString::fromLatin1(CLD2::LanguageCode(top3[i]))] = percent3[i] / 100.0;
    }
    return m_guess;
}

std::optional<QString> LanguageRecognizer::dominantLanguage() const
{
    return guess().language;
}

std::map<QString, double> LanguageRecognizer::hypotheses(int maximum) const
{
    const std::map<QString, double>& odds = guess().odds;
    std::vector<std::pair<QString, double>> ranked(odds.begin(), odds.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (int(ranked.size()) > std::max(maximum, 0)) ranked.resize(size_t(std::max(maximum, 0)));
    return {ranked.begin(), ranked.end()};
}

} // namespace corbelia
