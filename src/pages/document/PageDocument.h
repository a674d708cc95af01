#pragma once

#include "library/Block.h"
#include "pages/document/AttributedText.h"
#include "pages/document/PagePrepared.h"
#include "pages/document/PageStyle.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class ItemLookup;
class Library;
class PageBlockAttachment;

// The page format and its conversions: the JSON document stored for every
// page, read into rich text for editing and written back, compared and merged
// three ways, and excerpted for cards and search.
class PageDocument {
public:
    // The writer's view of one paragraph.
    struct Para {
        Block block = Block::p;
        qint64 depth = 0;
        AttributedText text;
        std::optional<QString> raw;
        std::optional<qint64> start;
        std::optional<QString> language;
        bool quoted = false;
        std::shared_ptr<PageBlockAttachment> attachment;
    };

    // The kept JSON texts of one write, put back into the written text in
    // place of their placeholders.
    class Kept {
    public:
        // "corbelia.kept." and a random UUID, fixed for the process.
        static const QString& marker();
        QJsonObject add(const QString& raw);
        QString restore(const QString& json) const;
        const QStringList& raws() const { return m_raws; }

    private:
        QStringList m_raws;
    };

    // The counts of a block-list comparison: a[prefix ..< aEnd] and
    // b[prefix ..< bEnd] are the changed stretches.
    struct Difference {
        qsizetype prefix = 0;
        qsizetype aEnd = 0;
        qsizetype bEnd = 0;
    };

    // Writing. A mention is written with what `items` knows of the item it
    // names (its kind, icon, colour and address).
    static QString json(const AttributedText& text, const ItemLookup& items,
                        const std::optional<QJsonObject>& attrs = std::nullopt, const QJsonObject& extra = {});
    static QJsonArray nodes(const AttributedText& text, const ItemLookup& items, Kept* kept, bool fromAttachments);
    static QJsonArray nodes(const AttributedText& text, const ItemLookup& items, qsizetype start, qsizetype length);
    static const QJsonObject& linkMarkAttrs();
    static const QString& emptyDocumentJSON();

    // Reading. The text carries only the page's meaning (block kinds, depths,
    // marks): a page text view restyles every text it is given with its own
    // look, so the look and the style flag change nothing read here.
    static AttributedText attributedText(const QJsonObject& document, const PageStyle::Look& look, bool page,
                                         bool style);
    static AttributedText attributedText(const QString& json, const PageStyle::Look& look);
    static void appendBlock(const QJsonObject& node, AttributedText& to, qint64 depth, bool quoted);
    static void appendParagraph(Block kind, const QJsonArray& inlineNodes, const Attributes& extra, qint64 depth,
                                bool quoted, AttributedText& to);
    static AttributedText inlineText(const QJsonArray& nodes);
    static bool needsTrailingParagraph(const AttributedText& text);
    static void ensureTrailingParagraph(AttributedText& text);
    // Gives every mention character without an attachment a fresh chip of
    // the item as `items` knows it; main thread.
    static void refreshMentions(AttributedText& text, const ItemLookup& items, bool glass, bool notes);
    static AttributedText prepare(const QString& json, const PageStyle::Look& look, const ItemLookup& items);

    // The document and its nodes.
    static QString text(const QJsonObject& node);
    static std::optional<QJsonObject> attrs(const QString& json);
    static Difference difference(const QJsonArray& a, const QJsonArray& b);
    static std::optional<QJsonArray> merge(const QJsonArray& base, const QJsonArray& mine, const QJsonArray& theirs);
    // `theirs`, a document another writer stored over `base`, with the change
    // `mine` made to `base` carried over by merge() (none where both changed
    // the same blocks); the page's settings are mine where I changed them.
    static std::optional<QJsonObject> mergeDocuments(const QJsonObject& base, const QJsonObject& mine,
                                                     const QJsonObject& theirs);

    // Excerpt lines and plain text.
    struct ExcerptDraft {
        Block block = Block::p;
        QString text;
        bool attachment = false;
        qint64 depth = 0;
    };
    // Each line holds at most this much of its paragraph.
    static constexpr qsizetype excerptLineLength = 4096;
    // The lines a page card shows at most.
    static constexpr int excerptLimit = 14;
    static QList<ExcerptLine> excerptLines(const QString& json, int limit);
    static std::pair<QList<ExcerptLine>, QString> excerptAndText(const AttributedText& text, int limit);
    static void excerpt(const QJsonObject& node, qint64 depth, bool quoted, std::vector<ExcerptDraft>& into,
                        int limit);
    // The plain text of rich text: chips by their labels, tables by their cells.
    static QString plainText(const AttributedText& text);

    // Prepared pages.
    // Nothing while the library is closed or the page is being written.
    static QFuture<std::optional<PagePrepared>> loadPrepared(Library& library, const QString& id);
    static QMutex& readLock();
    // Callers hold readLock().
    static std::optional<std::pair<QString, double>> pageRow(const QString& path, const QString& id);
    static std::optional<std::pair<QString, double>> lockedPageRow(const QString& path, const QString& id);
};

} // namespace corbelia
