#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace corbelia {

// One block of a coworker answer as the panel draws it. Running text keeps
// its inline markup; the inline grammar reads it when the block is drawn.
struct AnswerBlock {
    struct ListItem {
        int depth = 0; // 0 to 4
        std::optional<int> number;
        std::optional<bool> task; // none: no box; false open, true done
        QString text;
        bool operator==(const ListItem&) const = default;
    };
    struct Paragraph {
        QString text;
        bool operator==(const Paragraph&) const = default;
    };
    struct Heading {
        QString text;
        bool operator==(const Heading&) const = default;
    };
    struct List {
        QList<ListItem> items;
        bool loose = false;
        bool operator==(const List&) const = default;
    };
    struct Quote {
        QString text;
        bool operator==(const Quote&) const = default;
    };
    struct Code {
        QString text;
        bool operator==(const Code&) const = default;
    };
    struct Table {
        QList<QStringList> rows; // the first is the header
        bool operator==(const Table&) const = default;
    };
    // The coworker's closing line naming what the turn used and changed.
    struct Work {
        QString text;
        bool operator==(const Work&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };
    using Kind = std::variant<Paragraph, Heading, List, Quote, Code, Table, Work, Rule>;

    // Section index x 64 + the block's index in its section, so that the
    // blocks of finished sections keep their ids while the last one grows.
    // A section of 64 or more blocks would reach into the next section's
    // ids, so a section's first id is never below the previous block's id
    // plus one: the ids stay unique and those of earlier sections stable.
    int id = 0;
    Kind kind;
    bool operator==(const AnswerBlock&) const = default;
};

// One section (text without blank lines outside fences) into blocks.
QList<AnswerBlock::Kind> parseAnswerBlocks(const QString& section);
struct AnswerListLine {
    int indent = 0;
    std::optional<int> number;
    QString rest;
};
std::optional<AnswerListLine> answerListItem(const QString& line);
bool isAnswerRule(const QString& trimmed);
// A whole answer: cut into sections at blank lines, each parsed once and
// kept (but the last, which may still be growing), lists continued across
// a blank line joined back. Main thread.
QList<AnswerBlock> answerBlocks(const QString& markdown);

// Removes white space other than line breaks from both ends.
QString trimmedLine(const QString& text);

} // namespace corbelia
