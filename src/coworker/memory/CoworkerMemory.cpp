#include "coworker/memory/CoworkerMemory.h"

#include <QStringList>

namespace corbelia {

namespace {

QJsonObject stringSchema()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}};
}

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

QString stringArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

const QJsonArray& CoworkerMemory::toolEntries()
{
    static const QJsonArray entries = [] {
        const QJsonObject kinds{{QStringLiteral("type"), QStringLiteral("string")},
                                {QStringLiteral("enum"), QJsonArray{QStringLiteral("profile"), QStringLiteral("topic"),
                                                                    QStringLiteral("area"), QStringLiteral("person"),
                                                                    QStringLiteral("project")}}};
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

std::optional<QString> CoworkerMemory::callTool(const QString& name, const QJsonObject& arguments)
{
    if (name == QLatin1String("memory_recall")) return QStringLiteral("Your memory is empty.");
    if (name == QLatin1String("memory_save")) {
        static const QStringList kinds = {QStringLiteral("profile"), QStringLiteral("topic"), QStringLiteral("area"),
                                          QStringLiteral("person"), QStringLiteral("project")};
        if (!kinds.contains(stringArgument(arguments, QStringLiteral("kind"))))
            return QStringLiteral("Give a kind: profile, topic, area, person or project.");
        // No store to keep it in yet: the answer of a memory that cannot save.
        return QStringLiteral("Give it a title.");
    }
    if (name == QLatin1String("memory_forget"))
        return QStringLiteral("No memory entry with id ") + stringArgument(arguments, QStringLiteral("id")) + u'.';
    return std::nullopt;
}

CoworkerMemory& CoworkerMemory::shared()
{
    static CoworkerMemory* memory = new CoworkerMemory;
    return *memory;
}

void CoworkerMemory::showView()
{
    setEditing(std::nullopt);
    setHighlight(std::nullopt);
    if (m_viewShown) return;
    m_viewShown = true;
    Q_EMIT viewShownChanged();
}

void CoworkerMemory::hideView()
{
    if (!m_viewShown) return;
    m_viewShown = false;
    Q_EMIT viewShownChanged();
}

void CoworkerMemory::setEditing(const std::optional<QString>& id)
{
    if (m_editing == id) return;
    m_editing = id;
    Q_EMIT editingChanged();
}

void CoworkerMemory::setHighlight(const std::optional<QString>& id)
{
    if (m_highlight == id) return;
    m_highlight = id;
    Q_EMIT highlightChanged();
}

} // namespace corbelia
