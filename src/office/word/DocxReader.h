#pragma once

#include "office/ReadBudget.h"
#include "office/word/DNode.h"
#include "office/document/DocBlock.h"
#include "platform/ZipArchive.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace corbelia {

class XNode;

// One relationship of a package part: its target as written and its type.
struct Relationship {
    QString target;
    QString type;
};
using Relationships = QHash<QString, Relationship>;

// The content types of a package: by lower-cased extension and by part.
struct ContentTypes {
    QHash<QString, QString> defaults;
    QHash<QString, QString> overrides;

    ContentTypes() = default;
    explicit ContentTypes(const XNode* root);
    std::optional<QString> type(const QString& partPath) const;
};

// Style names by id; numbering styles to the list they stand for.
struct Styles {
    QHash<QString, std::optional<QString>> paragraph;
    QHash<QString, std::optional<QString>> character;
    QHash<QString, QString> numbering;

    Styles() = default;
    explicit Styles(const XNode* root);
};

// The list definitions of a document, enough to tell a paragraph's level
// and whether it is numbered.
struct Numbering {
    struct Level {
        bool ordered = true;
        std::optional<QString> style;
    };
    struct Abstract {
        QHash<QString, Level> levels;
        std::optional<QString> link;
    };
    QHash<QString, QString> nums;
    QHash<QString, Abstract> abstracts;
    QHash<QString, NumLevel> byStyle;
    Styles styles;

    Numbering() = default;
    Numbering(const XNode* root, Styles styles);
    // Follows numbering-style links at most seven deep, which also ends cycles.
    std::optional<NumLevel> level(const QString& numId, const QString& ilvl, int depth = 0) const;
    std::optional<NumLevel> level(const QString& style) const;
};

// The Word package reader: a .docx read into its body, notes and the flags
// of what it holds beyond them. Lenient and quiet: only a file that is no
// ZIP or whose main part is missing or broken gives nothing, and each
// caller words its own message. Pure functions of the file, any thread.
namespace DocxReader {

struct Opened {
    std::vector<DNode> nodes;
    QHash<QString, std::vector<DNode>> notes; // "footnote:2", "endnote:1"
    Styles styles;
    bool headers = false;
    bool comments = false;
    bool tracked = false;
    bool equations = false;
    bool charts = false;
    // The body was read only until the caller had enough of it: the nodes
    // are its beginning, and the notes and the flags of the other parts
    // were never read.
    bool partial = false;
};

struct ExtraFlags {
    bool equations = false;
    bool charts = false;
};

// A part that inflates past this is treated as missing, so a hostile
// package cannot exhaust memory.
constexpr qint64 partLimit = 64LL * 1024 * 1024;

// Handed the nodes of each body element as it is read; true once what was
// read is enough, and the rest of the file is then left unread. The nodes it
// takes out of `added` are its own; those it leaves are kept in the body.
using Enough = std::function<bool(std::vector<DNode>& added)>;

std::optional<Opened> open(const QString& path, const Enough& enough = {});
std::optional<Opened> open(const QByteArray& bytes, const Enough& enough = {});
std::optional<QByteArray> part(const ZipArchive& zip, const QString& path);
// With a budget, the relationship parts are charged to the file's budget
// as its other parts are.
QString mainPartPath(const ZipArchive& zip, ReadBudget* budget = nullptr);
Relationships relationships(const XNode* root);
Relationships relationshipsOf(const ZipArchive& zip, const QString& partPath, ReadBudget* budget = nullptr);
std::optional<QString> partPath(const Relationships& rels, const QString& type, const QString& base);
void scanExtras(const XNode& element, ExtraFlags& flags);
bool containsAny(const XNode& element, const std::set<QString>& names);

// The read-only document model of a .docx for the previews, thumbnails
// and the indexer: body blocks followed by the notes as one numbered list.
std::optional<std::vector<DocBlock>> blocks(const QString& path);
std::vector<DocBlock> blocks(const Opened& opened);
// The first of those blocks, as many as hold `characters` of their plain
// text (all of them when the document holds fewer): what a first page
// shows, read in memory that grows with it rather than with the file.
std::optional<std::vector<DocBlock>> firstBlocks(const QString& path, qsizetype characters);

} // namespace DocxReader

} // namespace corbelia
