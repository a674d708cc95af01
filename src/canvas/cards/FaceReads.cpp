/*
 * Answers a file or website face from the reads it kept for as long as their key matches the node,
 * the library and the picture store. The key joins a ReadStamp of the shared state with the node's
 * own fields that the reads depend on. When it no longer matches, the main thread replaces key and
 * reads together, while a band fills the caller's scratch and leaves both as they are.
 */
#include "canvas/cards/FaceReads.h"

#include "media/PaintBands.h"
#include "library/Library.h"
#include "platform/MimeTypes.h"
#include "media/ImageStore.h"

namespace corbelia {

ReadStamp ReadStamp::now(const Library* library)
{
    ReadStamp stamp;
    stamp.facts = ImageStore::shared().factsRevision();
    stamp.library = library;
    if (library) {
        stamp.revision = library->revision();
        stamp.root = library->root();
        stamp.dataDir = library->dataDir();
    }
    return stamp;
}

bool ReadStamp::holds(const Library* now) const
{
    // The pointers are compared before the library is asked for its numbers, so a stamp made under
    // another library fails at once. Two null libraries hold while the store's facts stay the
    // same.
    if (now != library || facts != ImageStore::shared().factsRevision()) return false;
    return !now || (revision == now->revision() && root == now->root() && dataDir == now->dataDir());
}

bool KeptFileReads::Key::holds(const Node& node, const Library* library) const
{
    return stamp.holds(library) && id == node.id && title == node.title && path == node.path && mime == node.mime;
}

bool KeptLinkReads::Key::holds(const Node& node, const Library* library) const
{
    // Membership in the native shots is compared on its own, so a change there has the reads made
    // again even while the stamp holds.
    return stamp.holds(library) && id == node.id && native == (library && library->nativeShots().contains(node.id));
}

// Has to set each field of `into`: the kept reads are filled again in place, and a field passed
// over would still carry the previous node's value.
void KeptFileReads::read(const Node& node, Library* library, FileReads& into)
{
    ImageStore& store = ImageStore::shared();
    into.file = library ? library->url(node) : std::nullopt;
    const ImageStore::Facts facts = into.file ? store.facts(*into.file) : ImageStore::Facts{};
    into.cloud = into.file && facts.cloud;
    into.modified = into.file ? facts.modified : 0;
    into.thumb = library ? library->thumbURL(node.id) : QString();
    into.thumbSize = library ? store.facts(into.thumb).size : -1;
    into.mime = mimeType(node.title, node.mime);
    into.title = displayTitle(node.title);
}

const FileReads& KeptFileReads::of(const Node& node, Library* library, FileReads& scratch)
{
    if (m_key && m_key->holds(node, library)) return m_reads;
    if (PaintBands::inBand()) {
        read(node, library, scratch);
        // This reference points into the caller's scratch, so it is good only as long as that
        // lives.
        return scratch;
    }
    m_key = Key{ReadStamp::now(library), node.id, node.title, node.path, node.mime};
    read(node, library, m_reads);
    return m_reads;
}

void KeptLinkReads::read(const Node& node, Library* library, LinkReads& into)
{
    ImageStore& store = ImageStore::shared();
    into.picture = library ? library->shotURL(node.id) : QString();
    into.exists = library && store.exists(into.picture, false);
    into.top = into.exists ? store.existingTop(into.picture) : std::nullopt;
}

const LinkReads& KeptLinkReads::of(const Node& node, Library* library, LinkReads& scratch)
{
    if (m_key && m_key->holds(node, library)) return m_reads;
    if (PaintBands::inBand()) {
        read(node, library, scratch);
        return scratch;
    }
    m_key = Key{ReadStamp::now(library), node.id, library && library->nativeShots().contains(node.id)};
    read(node, library, m_reads);
    return m_reads;
}

} // namespace corbelia
