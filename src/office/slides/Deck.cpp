/*
 * Opens a presentation package and hands out its parts, relationships, themes and pictures on
 * demand. Opening finds the main part through the package relationships, then settles the slide
 * size and slide order, and fails if no slide is found. Later requests look in a cache under the
 * lock, read with the lock released, and lock again to store the result. Parts kept with the deck
 * draw on one budget and those read by path alone on another. Passing a limit sets a refusal flag
 * that nothing here clears.
 */
#include "office/slides/Deck.h"

#include "office/ReadGate.h"
#include "office/slides/MetaCanvas.h"
#include "platform/PictureRead.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMutexLocker>

#include <cmath>

namespace corbelia {

namespace {

constexpr qint64 mapThreshold = 67'108'864;

qint64 imageBytes(const QImage& image)
{
    // Widened before multiplying, so a large picture does not overflow int.
    return qint64(image.bytesPerLine()) * image.height();
}

std::optional<QString> firstOfType(const Deck::Relations& relations, const QString& suffix)
{
    // Relationship maps have no order; the smallest id makes the choice stable.
    std::optional<QString> best;
    QString bestId;
    for (auto it = relations.constBegin(); it != relations.constEnd(); ++it) {
        if (!it->type.endsWith(suffix))
            continue;
        // Ids compare as strings, so "rId10" comes before "rId2"; the choice is stable, not
        // numeric.
        if (!best || it.key() < bestId) {
            best = it->target;
            bestId = it.key();
        }
    }
    return best;
}

} // namespace

std::shared_ptr<Deck> Deck::open(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    // If mapping fails, control falls through to the ordinary read below.
    if (file->size() > mapThreshold) {
        // Large decks are mapped rather than copied; the deck keeps the file.
        if (uchar* mapped = file->map(0, file->size())) {
            // fromRawData copies nothing, and destroying the QFile unmaps the memory, so the file
            // must travel with the bytes into the deck.
            const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file->size());
            return open(bytes, std::move(file));
        }
    }
    QByteArray bytes = file->readAll();
    // readAll returns what it got even after an error, so the error has to be asked for
    // separately.
    if (file->error() != QFileDevice::NoError)
        return nullptr;
    return open(std::move(bytes), nullptr);
}

std::shared_ptr<Deck> Deck::open(QByteArray bytes)
{
    return open(std::move(bytes), nullptr);
}

std::shared_ptr<Deck> Deck::open(QByteArray bytes, std::unique_ptr<QFile> mapped)
{
    auto zip = ZipArchive::open(bytes);
    if (!zip)
        return nullptr;
    std::shared_ptr<Deck> deck(new Deck(std::move(*zip)));
    deck->m_mapped = std::move(mapped);
    const Relations package = deck->readRelationships(QStringLiteral("_rels/.rels"));
    // The suffix match ignores the namespace in front of the type. Without such a relationship the
    // conventional path is tried.
    const QString main = firstOfType(package, QStringLiteral("/officeDocument")).value_or(QStringLiteral("ppt/presentation.xml"));
    const auto root = deck->readPart(main, deck->m_kept);
    if (!root || root->name != QLatin1String("p:presentation"))
        return nullptr;
    deck->m_presentation = root;

    const DeckNode* sldSz = root->child(QStringLiteral("p:sldSz"));
    const qint64 cx = sldSz ? sldSz->integer(QStringLiteral("cx")).value_or(9144000) : 9144000;
    const qint64 cy = sldSz ? sldSz->integer(QStringLiteral("cy")).value_or(6858000) : 6858000;
    // Sizes are stored in EMU, 12700 to a point, so the defaults give 720 by 540 points. The floor
    // of 1 keeps a zero or negative size from reaching code that divides by it.
    deck->m_size = QSizeF(std::max(cx / emuPerPoint, 1.0), std::max(cy / emuPerPoint, 1.0));

    const Relations relations = deck->readRelationships(relationshipsPath(main));
    if (const DeckNode* list = root->child(QStringLiteral("p:sldIdLst"))) {
        for (const DeckNode* id : list->childrenNamed(QStringLiteral("p:sldId"))) {
            const auto rid = id->attr(QStringLiteral("r:id"));
            if (!rid)
                continue;
            const auto found = relations.constFind(*rid);
            // An entry whose relationship is missing is dropped, and the slides after it move up.
            if (found != relations.constEnd())
                deck->m_slides.append(found->target);
        }
    }
    if (deck->m_slides.isEmpty())
        return nullptr;
    if (const auto styles = firstOfType(relations, QStringLiteral("/tableStyles")))
        deck->m_tableStyles = deck->readPart(*styles, deck->m_kept);
    // Checked last, since a part over its limit may have been optional and would otherwise only
    // look absent.
    if (deck->refused())
        return nullptr;
    // Stored without the lock because no other thread can hold the deck yet. It spares a second
    // read of the same relationships.
    deck->m_relations.insert(main, relations);
    return deck;
}

std::optional<QByteArray> Deck::entry(const QString& path) const
{
    // One byte past the limit is requested so that a part of exactly the limit is not mistaken for
    // a longer one.
    std::optional<QByteArray> bytes = m_zip.data(path, partLimit + 1);
    if (bytes && bytes->size() > partLimit) {
        // Relaxed order is enough, as the flag stands alone and publishes no other data.
        m_refused.store(true, std::memory_order_relaxed);
        return std::nullopt;
    }
    return bytes;
}

std::shared_ptr<const DeckNode> Deck::readPart(const QString& path, ReadBudget& budget) const
{
    // A budget used up by earlier parts stops the read before anything is unpacked.
    if (budget.spent())
        return nullptr;
    const ReadGate::Pass pass(ReadGate::weightOf(m_zip, {path}));
    bool overLimit = false;
    auto root = XNode::parse(m_zip, path, partLimit, XNode::Naming::deck(), &budget, &overLimit);
    if (overLimit || budget.spent())
        m_refused.store(true, std::memory_order_relaxed);
    return root;
}

std::shared_ptr<const DeckNode> Deck::readPart(const QString& path) const
{
    // The part is parsed against a budget of its own, outside the lock, so threads can parse
    // different slides at once. What it spent is then charged to the total shared by all such
    // reads.
    ReadBudget once(partLimit, slideElements);
    auto root = readPart(path, once);
    bool within = true;
    {
        QMutexLocker lock(&m_lock);
        // A slide drawn again (at another size, scrolled back to) costs the
        // deck nothing more.
        if (!m_slidesCharged.contains(path)) {
            m_slidesCharged.insert(path);
            within = m_slidesRead.chargeSpentBy(once);
        }
    }
    if (within)
        return root;
    m_refused.store(true, std::memory_order_relaxed);
    return nullptr;
}

std::shared_ptr<const DeckNode> Deck::part(const QString& path) const
{
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_parts.constFind(path);
        if (it != m_parts.constEnd())
            return *it;
    }
    // Two threads may both miss and parse the same part. The later one replaces the stored node,
    // and the shared pointers keep both valid.
    auto node = readPart(path, m_kept);
    if (!node)
        return nullptr; // not stored: a later request tries again
    QMutexLocker lock(&m_lock);
    m_parts.insert(path, node);
    return node;
}

Deck::Relations Deck::relations(const QString& source) const
{
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_relations.constFind(source);
        if (it != m_relations.constEnd())
            return *it;
    }
    // The lock must be free here, because the read takes it again to charge its budget. An empty
    // result is stored too, so a part without relationships is looked up once.
    Relations read = readRelationships(relationshipsPath(source));
    QMutexLocker lock(&m_lock);
    m_relations.insert(source, read);
    return read;
}

std::optional<QString> Deck::related(const QString& source, const QString& type) const
{
    // The slash makes the type match a whole last segment and not just the end of a longer word.
    return firstOfType(relations(source), QLatin1Char('/') + type);
}

DeckTheme Deck::theme(const QString& path) const
{
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_themes.constFind(path);
        if (it != m_themes.constEnd())
            return *it;
    }
    // part() takes the lock itself, so it is called between the two locked sections. A missing
    // part yields the default theme, which is then cached under this path.
    const auto root = part(path);
    DeckTheme read = readTheme(root.get());
    QMutexLocker lock(&m_lock);
    m_themes.insert(path, read);
    return read;
}

// Rounds up to a power of two of at least 64, so nearby sizes share one decoded picture: 300 gives
// 512, and 20 gives 64. The bound stops the shift before int overflows.
int Deck::decodingSize(int pixels)
{
    const int wanted = std::max(pixels, 1);
    int size = 1;
    while (size < wanted && size < (1 << 30))
        size <<= 1;
    return std::max(size, 64);
}

QImage Deck::picture(const QString& path, int pixels) const
{
    const int size = decodingSize(pixels);
    // The rounded size is part of the key, so one picture may be held at several sizes.
    const QString key = path + QLatin1Char('@') + QString::number(size);
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_pictures.constFind(key);
        if (it != m_pictures.constEnd())
            return *it;
    }
    const auto bytes = entry(path);
    if (!bytes)
        return {};
    QImage image;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (reader.canRead()) {
        const QSize full = reader.size();
        // Pictures are only ever scaled down: at size 1024 one of 4000 by 3000 is requested as
        // 1024 by 768, and one of 800 by 600 gets no target size. The same holds when the reader
        // cannot tell the size beforehand.
        const bool large = full.isValid() && std::max(full.width(), full.height()) > size;
        image = PictureRead::scaled(reader, large ? full.scaled(size, size, Qt::KeepAspectRatio) : QSize());
        if (image.isNull())
            return {}; // a picture the decoder knows but cannot read is not tried as a metafile
    } else {
        image = MetaCanvas::draw(*bytes, size);
        if (image.isNull())
            return {};
    }
    QMutexLocker lock(&m_lock);
    // Another thread decoded it meanwhile: every caller gets that one, so a
    // picture is held once however many slides show it.
    if (const auto kept = m_pictures.constFind(key); kept != m_pictures.constEnd()) return *kept;
    m_pictures.insert(key, image);
    m_pictureOrder.push_back(key);
    m_pictureBytes += imageBytes(image);
    // Drops pictures in the order they were stored; a cache hit does not renew one. Requiring two
    // entries keeps the newest even when it exceeds the budget alone. Images already handed out
    // stay valid, since QImage shares its data.
    while (m_pictureBytes > pictureBudget && m_pictureOrder.size() >= 2) {
        const QString oldest = m_pictureOrder.front();
        m_pictureOrder.pop_front();
        const auto it = m_pictures.find(oldest);
        if (it != m_pictures.end()) {
            m_pictureBytes -= imageBytes(*it);
            m_pictures.erase(it);
        }
    }
    return image;
}

Deck::Relations Deck::readRelationships(const QString& relsPath) const
{
    Relations out;
    const auto root = readPart(relsPath);
    if (!root)
        return out;
    // Removes the file name and then the _rels folder to get the folder targets are relative to:
    // "ppt/slides/_rels/slide1.xml.rels" gives "ppt/slides", and "_rels/.rels" gives the root.
    QStringList folder = relsPath.split(QLatin1Char('/'));
    folder.removeLast();
    if (!folder.isEmpty())
        folder.removeLast();
    const QString base = folder.join(QLatin1Char('/'));
    for (const auto& element : root->children) {
        const auto id = element->attr(QStringLiteral("Id"));
        const auto target = element->attr(QStringLiteral("Target"));
        if (!id || !target)
            continue;
        // An external target is not a path in the package, so it is kept as written.
        const bool external = element->attr(QStringLiteral("TargetMode")) == QStringLiteral("External");
        out.insert(*id, Relationship{element->attr(QStringLiteral("Type")).value_or(QString()),
                                     external ? *target : resolvePath(*target, base)});
    }
    return out;
}

QString Deck::relationshipsPath(const QString& part)
{
    // Without a slash the index is -1, so the name below starts at 0 and takes the whole path.
    // "ppt/slides/slide1.xml" becomes "ppt/slides/_rels/slide1.xml.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : part.left(slash);
    const QString name = part.mid(slash + 1);
    return folder.isEmpty() ? QStringLiteral("_rels/") + name + QStringLiteral(".rels")
                            : folder + QStringLiteral("/_rels/") + name + QStringLiteral(".rels");
}

QString Deck::resolvePath(const QString& target, const QString& base)
{
    // An absolute target starts at the package root and is normalised like
    // any other, which the Office tree's resolver leaves to its callers.
    qsizetype root = 0;
    while (root < target.size() && target.at(root) == QLatin1Char('/'))
        ++root;
    // With its leading slashes gone, "/ppt/media/a.png" resolves against the root and the base is
    // ignored.
    return root > 0 ? resolvePartPath(target.mid(root), QString()) : resolvePartPath(target, base);
}

} // namespace corbelia
