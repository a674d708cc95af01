/*
 * Offers the memory to a tool-calling model as three tools and answers their calls in plain
 * sentences. tools() gives the descriptions and input schemas, and callTool() sends a call by name
 * to recall, save or forget, which work on a MemoryStore made for that call. Bad arguments come
 * back as a reply the model can act on, whereas a failed database write in save or forget leaves
 * as an exception. After a successful change, both of those notify other processes.
 */
#include "coworker/memory/MemoryTools.h"

#include "coworker/memory/MemoryMatching.h"
#include "coworker/memory/MemoryPrompt.h"
#include "coworker/memory/MemoryStore.h"

#include <QStringList>

namespace corbelia {

namespace MemoryTools {

namespace {

QJsonObject stringSchema()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}};
}

// The names in `required` should be keys of `properties`. The schema only informs the caller: the
// functions below check the arguments again for themselves.
QJsonObject entry(const QString& name, const QString& description, const QJsonObject& properties,
                  const QStringList& required)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("inputSchema"),
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                    {QStringLiteral("properties"), properties},
                                    {QStringLiteral("required"), QJsonArray::fromStringList(required)}}}};
}

// A missing key and a value of another type both give an empty string, so a title sent as the
// number 12 counts as no title.
QString stringArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

const QJsonArray& tools()
{
    // Built at the first call and kept, so the reference returned stays good for the life of the
    // process.
    static const QJsonArray entries = [] {
        // These words must be the ones MemoryKinds::fromRaw knows, or a call that follows the
        // schema would be turned away by save.
        const QJsonObject kinds{{QStringLiteral("type"), QStringLiteral("string")},
                                {QStringLiteral("enum"),
                                 QJsonArray{QStringLiteral("profile"), QStringLiteral("topic"), QStringLiteral("area"),
                                            QStringLiteral("person"), QStringLiteral("project")}}};
        return QJsonArray{
            entry(QStringLiteral("memory_recall"),
                  QStringLiteral("Look in your memory of this person (their profile, topics, areas of their life and "
                                 "work, people, projects): the entries that match, each with its whole note. An empty "
                                 "query lists every entry."),
                  QJsonObject{{QStringLiteral("query"), stringSchema()}}, {QStringLiteral("query")}),
            entry(QStringLiteral("memory_save"),
                  QStringLiteral(
                      "Keep something worth knowing next time in memory, or update an entry: who they are and how "
                      "they like things done (profile), a subject they study or work on (topic), an area of their "
                      "life or work such as a company or a course (area), someone they mention (person), something "
                      "they're doing with an end (project). title: its name (\"TravelSmart\"); summary: one line "
                      "saying what it is; body: the note (what it is, what's being done, dates), the whole of it "
                      "when updating (keep what's still true). Pass id to update an entry; the same kind and title "
                      "also updates it. Save quietly, without saying so unless asked."),
                  QJsonObject{{QStringLiteral("id"), stringSchema()},
                              {QStringLiteral("kind"), kinds},
                              {QStringLiteral("title"), stringSchema()},
                              {QStringLiteral("summary"), stringSchema()},
                              {QStringLiteral("body"), stringSchema()}},
                  {QStringLiteral("kind"), QStringLiteral("title"), QStringLiteral("summary")}),
            entry(QStringLiteral("memory_forget"),
                  QStringLiteral("Delete an entry from your memory by id (when they ask you to forget it, or it's "
                                 "wrong)."),
                  QJsonObject{{QStringLiteral("id"), stringSchema()}}, {QStringLiteral("id")}),
        };
    }();
    return entries;
}

namespace {

QString recall(const MemoryStore& store, const QJsonObject& arguments)
{
    // Trimmed first, so a query of spaces lists entries just as an empty one does.
    const QString query = stringArgument(arguments, QStringLiteral("query")).trimmed();
    const MemoryEntries entries = store.load();
    if (entries.isEmpty()) return QStringLiteral("Your memory is empty.");
    // Listing takes the 40 most recently updated, since load() gives the newest first; a search
    // gives at most 6, as those come with their whole notes.
    const MemoryEntries found = query.isEmpty() ? entries.mid(0, 40) : MemoryMatching::matching(query, entries, 6);
    if (found.isEmpty()) {
        QStringList names;
        // A search without a match answers with up to 30 kinds and titles, so the next query can
        // use a name that exists.
        for (const MemoryEntry& entry : entries.mid(0, 30))
            names.append(u'[' + MemoryKinds::raw(entry.kind) + QStringLiteral("] ") + entry.title);
        return QStringLiteral("Nothing in memory matches “") + query + QStringLiteral("”. Entries: ") +
               names.join(QStringLiteral(", "));
    }
    QStringList texts;
    // The flag picks the form: with a query, blocks with the whole note, set apart by a blank
    // line; without one, single lines.
    for (const MemoryEntry& entry : found) texts.append(MemoryPrompt::recallText(entry, !query.isEmpty()));
    return texts.join(query.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n"));
}

QString save(const MemoryStore& store, const QJsonObject& arguments)
{
    const std::optional<MemoryKind> kind = MemoryKinds::fromRaw(stringArgument(arguments, QStringLiteral("kind")));
    // Checked before the store is touched, so a call with an unknown kind changes nothing.
    if (!kind) return QStringLiteral("Give a kind: profile, topic, area, person or project.");
    const QJsonValue id = arguments.value(QStringLiteral("id"));
    // An id that isn't a string counts as none given. Either way the store can still find the
    // entry by kind and title, so leaving the id out needn't make a duplicate.
    const std::optional<MemoryEntry> saved = store.save(
        id.isString() ? std::optional<QString>(id.toString()) : std::nullopt, *kind,
        stringArgument(arguments, QStringLiteral("title")), stringArgument(arguments, QStringLiteral("summary")),
        stringArgument(arguments, QStringLiteral("body")));
    if (!saved) return QStringLiteral("Give it a title.");
    // Takes the title as stored, not the argument: an update by id with a blank title keeps the
    // old one, and a long title has been cut to 80 characters. It comes before the notification,
    // so a listener that reloads finds the forgotten list already up to date.
    store.unforget(saved->title);
    store.postChanged();
    // The reply carries the id, which a later call can pass to update or forget this entry.
    return QStringLiteral("Saved to memory: [") + MemoryKinds::raw(saved->kind) + QStringLiteral("] ") + saved->title +
           QStringLiteral(" (id: ") + saved->id + QStringLiteral(").");
}

QString forget(const MemoryStore& store, const QJsonObject& arguments)
{
    const QString id = stringArgument(arguments, QStringLiteral("id"));
    // Looked up before the delete because the reply needs the title, and so that an unknown id is
    // answered instead of passing as forgotten.
    const std::optional<MemoryEntry> found = store.entry(id);
    if (!found) return QStringLiteral("No memory entry with id ") + id + u'.';
    // If this throws, the two lines below don't run: no change is announced and no "Forgot" is
    // returned.
    store.forget(id);
    store.postChanged();
    return QStringLiteral("Forgot ") + found->title + u'.';
}

} // namespace

std::optional<QString> callTool(Library& library, const QString& name, const QJsonObject& arguments)
{
    const MemoryStore store(library);
    if (name == QLatin1String("memory_recall")) return recall(store, arguments);
    if (name == QLatin1String("memory_save")) return save(store, arguments);
    if (name == QLatin1String("memory_forget")) return forget(store, arguments);
    // No value means the name isn't a memory tool, which the caller can tell apart from any reply
    // of these three.
    return std::nullopt;
}

} // namespace MemoryTools

} // namespace corbelia
