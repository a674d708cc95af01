#pragma once

#include <QString>
#include <vector>

namespace corbelia::test {

// Stored page texts that open read-only, each with the start of the sentence
// the coworker is told in place of the page's words, for a page of that
// title.
struct TroubledPage {
    const char* name;
    QString stored;
    QString why;
};

inline std::vector<TroubledPage> troubledPages(const QString& title)
{
    const QString unreadable = QStringLiteral("The stored text of “") + title + QStringLiteral("” couldn't be read");
    return {
        {"malformed", QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Keep")"),
         unreadable},
        {"wrong types", QStringLiteral(R"({"type":"doc","content":{"type":"paragraph","text":"Keep"}})"), unreadable},
        {"nested too deep", QStringLiteral(R"({"type":"doc","content":[)") +
                                QStringLiteral(R"({"type":"blockquote","content":[)").repeated(300) +
                                QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"Keep"}]})") +
                                QStringLiteral("]}").repeated(301),
         unreadable},
        {"one paragraph too long",
         QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":")") +
             QString(1'000'001, u'k') + QStringLiteral(R"("}]}]})"),
         QStringLiteral("“") + title + QStringLiteral("” is too large to open for editing")},
    };
}

} // namespace corbelia::test
