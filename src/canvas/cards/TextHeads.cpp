/*
 * Reads the start of text files, trims it to what a card shows and keeps it in memory, plain and
 * coloured. load() does the reading and colouring on a small thread pool, by way of readHead() and
 * its plain cache, then stores the coloured result from the main thread before calling back. One
 * mutex guards both caches and the registered colourer, and is held only for short look-ups and
 * changes, never while a file is read or coloured.
 */
#include "canvas/cards/TextHeads.h"

#include "library/CloudFiles.h"
#include "library/NodeText.h"
#include "platform/DecimalText.h"
#include "platform/MainThread.h"

#include <QCache>
#include <QFile>
#include <QStringConverter>
#include <QThreadPool>
#include <mutex>

namespace corbelia {

namespace {

// Both caches hold at most a few kilobytes per file; the caps stand in for
// the memory pressure that would empty them elsewhere.
struct HeadCaches {
    // Needed for look-ups too: QCache reorders its entries on object(), and an insert may delete
    // the entry another thread has just found. That is why heads are copied out under the lock.
    std::mutex mutex;
    QCache<QString, QString> plain{4096};
    QCache<QString, TextHead> colored{4096};
    TextHeads::Colourer colourer;
};

HeadCaches& caches()
{
    static HeadCaches made;
    return made;
}

QThreadPool& loaders()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives for the process
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

} // namespace

QString TextHeads::key(const QString& path, double modified)
{
    return path + QLatin1Char('|') + decimalText(modified);
}

QString TextHeads::trimmed(const QByteArray& bytes)
{
    // Stateless makes the decoder report a cut character at the end as a replacement instead of
    // holding it back for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A character cut in two by the byte limit decodes as replacements.
    while (text.endsWith(QChar(0xFFFD))) text.chop(1);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > linesKept) lines.resize(linesKept);
    for (QString& line : lines) {
        // Tabs are widened before the cut, so their spaces count: 100 tabs become 200 spaces, of
        // which 120 stay.
        line.replace(QLatin1Char('\t'), QStringLiteral("  "));
        line.remove(QLatin1Char('\r'));
        line = firstCharacters(line, charactersKept);
    }
    return lines.join(QLatin1Char('\n'));
}

// Empty text means the file was read and has nothing to show; no value means it could not be read.
// With `byPathAlone` a kept head is returned whatever `modified` says, until it is forgotten or
// evicted.
std::optional<QString> TextHeads::readHead(const QString& path, double modified, bool byPathAlone)
{
    const QString name = byPathAlone ? path : key(path, modified);
    {
        std::lock_guard lock(caches().mutex);
        if (QString* kept = caches().plain.object(name)) return *kept;
    }
    if (isDataless(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(bytesRead); // a failed read is no bytes
    file.close();
    const QString head = trimmed(bytes);
    std::lock_guard lock(caches().mutex);
    caches().plain.insert(name, new QString(head), 1);
    return head;
}

QString TextHeads::head(const QString& path, double modified, bool byPathAlone)
{
    return readHead(path, modified, byPathAlone).value_or(QString());
}

std::optional<TextHead> TextHeads::cachedHead(const QString& path, double modified)
{
    std::lock_guard lock(caches().mutex);
    if (TextHead* kept = caches().colored.object(key(path, modified))) return *kept;
    return std::nullopt;
}

void TextHeads::load(const QString& path, double modified, const QString& name, const QString& mime,
                     std::function<void(const TextHead&)> done)
{
    Colourer colourer;
    {
        std::lock_guard lock(caches().mutex);
        // Copied so that it can run without the lock; a colourer registered later applies to later
        // loads only.
        colourer = caches().colourer;
    }
    loaders().start([path, modified, name, mime, colourer, done = std::move(done)] {
        const std::optional<QString> plain = readHead(path, modified, false);
        TextHead made{plain.value_or(QString()), {}};
        // Without a registered colourer the head keeps the ink of the sheet.
        if (colourer && !made.text.isEmpty()) made.colors = colourer(made.text, name, mime);
        const bool read = plain.has_value();
        onMain([path, modified, made, read, done] {
            if (read) {
                std::lock_guard lock(caches().mutex);
                caches().colored.insert(key(path, modified), new TextHead(made), 1);
            }
            // Called after the lock's block has ended, so `done` may itself use the caches; the
            // mutex is not recursive.
            if (done) done(made);
        });
    });
}

void TextHeads::setColourer(Colourer colourer)
{
    std::lock_guard lock(caches().mutex);
    caches().colourer = std::move(colourer);
}

void TextHeads::forget(const QString& path)
{
    std::lock_guard lock(caches().mutex);
    // The separator keeps "/a/note" from also dropping the heads of "/a/note2".
    const QString prefix = path + QLatin1Char('|');
    // keys() returns a list of its own, so entries can be removed during the loop.
    for (const QString& name : caches().plain.keys())
        if (name == path || name.startsWith(prefix)) caches().plain.remove(name);
    for (const QString& name : caches().colored.keys())
        if (name.startsWith(prefix)) caches().colored.remove(name);
}

void TextHeads::waitForLoads()
{
    loaders().waitForDone();
}

} // namespace corbelia
