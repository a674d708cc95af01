#pragma once

#include <atomic>

#include "office/slides/DeckColor.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QSizeF>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace corbelia {

// One opened presentation package, read only. The slide size and the slide
// list are fixed at opening; parsed parts, relationship maps, themes and
// decoded pictures are read on demand and cached. A deck is shared across
// threads: one lock guards the caches and is held only for lookups, stores
// and picture eviction, never while parsing or decoding.
class Deck : public std::enable_shared_from_this<Deck> {
public:
    struct Relationship {
        QString type;
        QString target; // a resolved part path, or the verbatim target of an external one
        bool operator==(const Relationship&) const = default;
    };
    using Relations = QHash<QString, Relationship>;

    static constexpr qint64 pictureBudget = 67'108'864;
    // A part or picture that inflates past this is treated as missing, so a
    // hostile package cannot exhaust memory through one entry.
    static constexpr qint64 partLimit = 64LL * 1024 * 1024;
    // What one read of a slide may hold at once, and what the parts the deck
    // keeps (presentation, layouts, masters, themes) may hold together.
    static constexpr qint64 slideElements = 500'000;
    static constexpr qint64 keptBytes = 256LL * 1024 * 1024;
    static constexpr qint64 keptElements = 1'000'000;
    // What the parts read within one slide's bounds (the slides and the
    // relationship parts) may hold summed over the whole deck, each counted
    // the first time it is read: a deck of many slides, each within its own
    // bound, is refused once they add up past this.
    static constexpr qint64 slidesBytes = 256LL * 1024 * 1024;
    static constexpr qint64 slidesElements = 2'000'000;
    static constexpr double emuPerPoint = 12700;

    // Null when the file cannot be read, is not a ZIP package, has no
    // presentation main part, or lists no slide it can resolve.
    static std::shared_ptr<Deck> open(const QString& path);
    static std::shared_ptr<Deck> open(QByteArray bytes);

    QSizeF size() const { return m_size; }
    const QStringList& slides() const { return m_slides; }
    const DeckNode& presentation() const { return *m_presentation; }
    const DeckNode* tableStyles() const { return m_tableStyles.get(); }
    const std::shared_ptr<const DeckNode>& tableStylesRoot() const { return m_tableStyles; }
    const ZipArchive& zip() const { return m_zip; }

    // A part kept for the deck's life (charged to the deck's budget), and a
    // part read afresh within the bounds of one slide (its first read also
    // charged to the slides' budget); null when missing, broken or over its
    // bounds.
    std::shared_ptr<const DeckNode> part(const QString& path) const;
    std::shared_ptr<const DeckNode> readPart(const QString& path) const;
    // True once some part was refused for its size or its nesting: the
    // deck is hostile, and what it draws is not the document.
    bool refused() const { return m_refused.load(std::memory_order_relaxed); }
    Relations relations(const QString& source) const;
    std::optional<QString> related(const QString& source, const QString& type) const;
    DeckTheme theme(const QString& path) const;
    // The picture decoded to the power of two at or above `pixels` (at
    // least 64); EMF and WMF through the metafile player. Null when missing
    // or undecodable.
    QImage picture(const QString& path, int pixels) const;
    static int decodingSize(int pixels);

    // The slide at a 0-based index drawn `width` pixels wide on white, its
    // height by the slide's aspect ratio; null for an index outside the
    // list, a width below 1 or a slide that does not read. Any thread.
    QImage image(int slide, int width) const;

    Relations readRelationships(const QString& relsPath) const;
    static QString relationshipsPath(const QString& part);
    static QString resolvePath(const QString& target, const QString& base);

    // The root of a theme part, or null: its colour scheme, fonts and format
    // scheme; the built-in default theme when there is none. Never fails.
    static DeckTheme readTheme(const DeckNode* root);

private:
    explicit Deck(ZipArchive zip) : m_zip(std::move(zip)) {}
    static std::shared_ptr<Deck> open(QByteArray bytes, std::unique_ptr<QFile> mapped);
    std::shared_ptr<const DeckNode> readPart(const QString& path, ReadBudget& budget) const;
    std::optional<QByteArray> entry(const QString& path) const;

    // Declared first, so that a mapped file outlives the archive over it.
    std::unique_ptr<QFile> m_mapped;
    ZipArchive m_zip;
    QSizeF m_size;
    QStringList m_slides;
    std::shared_ptr<const DeckNode> m_presentation;
    std::shared_ptr<const DeckNode> m_tableStyles;

    mutable ReadBudget m_kept{keptBytes, keptElements};
    // Guarded by the lock.
    mutable ReadBudget m_slidesRead{slidesBytes, slidesElements};
    mutable QSet<QString> m_slidesCharged;
    mutable std::atomic<bool> m_refused{false};

    mutable QMutex m_lock;
    mutable QHash<QString, std::shared_ptr<const DeckNode>> m_parts;
    mutable QHash<QString, Relations> m_relations;
    mutable QHash<QString, DeckTheme> m_themes;
    mutable QHash<QString, QImage> m_pictures;
    mutable std::deque<QString> m_pictureOrder;
    mutable qint64 m_pictureBytes = 0;
};

} // namespace corbelia
