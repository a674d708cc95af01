#include "coworker/runner/ProgressText.h"
#include "coworker/runner/StreamReader.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QJsonArray>
#include <QTimer>
#include <QJsonDocument>
#include <QUrl>
#include <cmath>

namespace corbelia {

namespace {

const QString prefix = QStringLiteral("mcp__corbelia__");

QString shortName(QString name)
{
    return name.remove(prefix);
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

std::optional<int> intField(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
    return static_cast<int>(d);
}

std::optional<QString> stringField(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

QJsonArray contentOf(const QJsonObject& line)
{
    return line.value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toArray();
}

} // namespace

void StreamReader::readStreamEvent(const QByteArray& line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) return;
    const QJsonObject object = doc.object();
    const std::optional<QString> type = stringField(object, QStringLiteral("type"));
    if (!type) return;
    if (*type == u"system")
        readSystem(object);
    else if (*type == u"stream_event")
        readStream(object.value(QStringLiteral("event")).toObject());
    else if (*type == u"assistant")
        readAssistant(object);
    else if (*type == u"user")
        readToolResults(object);
    else if (*type == u"result")
        readResult(object);
}

void StreamReader::readSystem(const QJsonObject& line)
{
    if (stringField(line, QStringLiteral("subtype")) == u"status" &&
        stringField(line, QStringLiteral("status")) == u"requesting" && m_stepAnswered) {
        m_stepAnswered = false;
        emit([](const CoworkerRunner::Events& e) {
            if (e.onStatus) e.onStatus(QStringLiteral("Thinking"));
        });
        return;
    }
    if (const std::optional<QString> session = stringField(line, QStringLiteral("session_id")))
        emit([id = *session](const CoworkerRunner::Events& e) {
            if (e.onSession) e.onSession(id);
        });
}

void StreamReader::readStream(const QJsonObject& event)
{
    const std::optional<QString> type = stringField(event, QStringLiteral("type"));
    if (!type) return;
    if (*type == u"message_start") {
        m_streamed = false;
        ++m_modelCalls;
        m_modelStarted = CoworkerRunner::now();
        mark(QStringLiteral("model call %1 starts").arg(m_modelCalls));
    } else if (*type == u"content_block_start") {
        blockStarts(event);
    } else if (*type == u"content_block_delta") {
        const std::optional<int> index = intField(event, QStringLiteral("index"));
        const QJsonObject delta = event.value(QStringLiteral("delta")).toObject();
        const std::optional<QString> deltaType = stringField(delta, QStringLiteral("type"));
        if (index && m_drafts.contains(*index) && deltaType == u"input_json_delta") {
            if (const std::optional<QString> partial = stringField(delta, QStringLiteral("partial_json"))) {
                Draft& draft = m_drafts[*index];
                draft.input += *partial;
                const double since = CoworkerRunner::now() - draft.told;
                if (since > 0.25) {
                    showDraft(*index);
                } else if (!draft.due) {
                    // Lines that come within the pause still show once it is
                    // over, also when the model then stops writing a while.
                    draft.due = true;
                    const int wait = int(std::ceil((0.25 - since) * 1000)) + 1;
                    onMain([weak = weak_from_this(), at = *index, wait] {
                        QTimer::singleShot(wait, [weak, at] {
                            queue().async([weak, at] {
                                if (const std::shared_ptr<StreamReader> reader = weak.lock()) reader->showDraft(at);
                            });
                        });
                    });
                }
                return;
            }
        }
        if (deltaType == u"text_delta") {
            if (const std::optional<QString> text = stringField(delta, QStringLiteral("text"))) {
                if (!m_firstWords) {
                    m_firstWords = true;
                    mark(QStringLiteral("first words"));
                }
                m_streamed = true;
                speak(*text);
            }
        }
    } else if (*type == u"content_block_stop") {
        if (const std::optional<int> index = intField(event, QStringLiteral("index"))) m_drafts.remove(*index);
    } else if (*type == u"message_stop") {
        mark(QStringLiteral("model call %1 ends after %2").arg(m_modelCalls).arg(elapsed(m_modelStarted)));
    }
}

void StreamReader::blockStarts(const QJsonObject& event)
{
    const QJsonObject block = event.value(QStringLiteral("content_block")).toObject();
    if (stringField(block, QStringLiteral("type")) != u"tool_use") return;
    const QString name = stringField(block, QStringLiteral("name")).value_or(QString());
    const QString tool = shortName(name);
    const std::optional<QString> id = stringField(block, QStringLiteral("id"));
    if (id) {
        m_stepBegan[*id] = CoworkerRunner::now();
        m_stepNames[*id] = tool;
    }
    if (tool == u"write_page")
        if (const std::optional<int> index = intField(event, QStringLiteral("index"))) m_drafts[*index] = Draft();
    mark(QStringLiteral("step ") + tool + QStringLiteral(" begins (model writing its input)"));
    if (tool == u"WebSearch" && id) m_webSearches.insert(*id);
    const QString label = statusLabels().value(tool, QStringLiteral("Working"));
    if (!quietTools().contains(tool)) {
        if (!isBlank(m_spoken)) m_held = m_spoken;
        m_spoken.clear();
        m_paragraph = false;
        emit([label](const CoworkerRunner::Events& e) {
            if (e.onText) e.onText(QString(), true);
            if (e.onStatus) e.onStatus(label);
        });
    } else {
        if (!isBlank(m_spoken)) m_paragraph = true;
        emit([label](const CoworkerRunner::Events& e) {
            if (e.onStatus) e.onStatus(label);
        });
    }
}

void StreamReader::readAssistant(const QJsonObject& line)
{
    // The tool's own error texts come as messages of a made-up model; the
    // person sees the sentence of the failure instead.
    const bool synthetic =
        line.value(QStringLiteral("message")).toObject().value(QStringLiteral("model")).toString() == u"<synthetic>";
    for (const QJsonValue& value : contentOf(line)) {
        const QJsonObject block = value.toObject();
        const std::optional<QString> type = stringField(block, QStringLiteral("type"));
        if (block.isEmpty() || !type) continue;
        if (*type == u"tool_use") {
            const QString name = stringField(block, QStringLiteral("name")).value_or(QString());
            const QJsonObject input = block.value(QStringLiteral("input")).toObject();
            const std::optional<QString> id = stringField(block, QStringLiteral("id"));
            if (name == u"WebSearch" && id) m_webSearches.insert(*id);
            if (name.endsWith(QStringLiteral("save_link")) && id)
                if (const std::optional<QString> url = stringField(input, QStringLiteral("url"));
                    url && QUrl(*url).isValid())
                    m_savingLinks[*id] = *url;
            if (name.endsWith(QStringLiteral("set_link_notes")) && id)
                if (const std::optional<QString> item = stringField(input, QStringLiteral("id")))
                    m_writingNotes[*id] = *item;
            if (name.endsWith(QStringLiteral("edit_page")) && id) m_editingPages[*id] = input;
            if (id) {
                const qsizetype length = QJsonDocument(input).toJson(QJsonDocument::Compact).size();
                const QString took = m_stepBegan.contains(*id) ? elapsed(m_stepBegan.value(*id)) : QStringLiteral("?");
                mark(QStringLiteral("step %1 called (%2 chars of input, written in %3)")
                         .arg(shortName(name))
                         .arg(length)
                         .arg(took));
            }
            emit([name, input](const CoworkerRunner::Events& e) {
                if (const std::optional<QString> progress = CoworkerRunner::progressText(name, input))
                    if (e.onStatus) e.onStatus(*progress);
                if (e.onTool) e.onTool(name, input);
            });
        } else if (*type == u"text") {
            if (m_streamed || synthetic) continue;
            if (const std::optional<QString> text = stringField(block, QStringLiteral("text"))) speak(*text);
        }
    }
}

void StreamReader::readToolResults(const QJsonObject& line)
{
    for (const QJsonValue& value : contentOf(line)) {
        const QJsonObject block = value.toObject();
        if (stringField(block, QStringLiteral("type")) != u"tool_result") continue;
        const std::optional<QString> idField = stringField(block, QStringLiteral("tool_use_id"));
        if (!idField) continue;
        const QString id = *idField;
        const bool isError = block.value(QStringLiteral("is_error")).toBool(false);
        m_stepAnswered = true;
        const QString step = m_stepNames.value(id);
        const QString text = resultText(block);
        if ((step == u"create_page" || step == u"create_folder") && !isError)
            if (const std::optional<QString> created = createdID(text))
                emit([item = *created](const CoworkerRunner::Events& e) {
                    if (e.onCreated) e.onCreated(item);
                });
        mark(QStringLiteral("step %1 answered (%2 chars), %3 after it began")
                 .arg(m_stepNames.contains(id) ? step : QStringLiteral("?"))
                 .arg(text.size())
                 .arg(m_stepBegan.contains(id) ? elapsed(m_stepBegan.value(id)) : QStringLiteral("?")));
        if (m_savingLinks.contains(id)) {
            const QString url = m_savingLinks.take(id);
            if (!isError)
                if (const std::optional<QString> item = createdID(text))
                    emit([item = *item, url](const CoworkerRunner::Events& e) {
                        if (e.onLinkSaved) e.onLinkSaved(item, url);
                    });
        } else if (m_writingNotes.contains(id)) {
            const QString item = m_writingNotes.take(id);
            if (!isError)
                emit([item](const CoworkerRunner::Events& e) {
                    if (e.onLinkNotes) e.onLinkNotes(item);
                });
        } else if (m_editingPages.contains(id)) {
            const QJsonObject input = m_editingPages.take(id);
            if (!isError)
                emit([input](const CoworkerRunner::Events& e) {
                    if (e.onEdited) e.onEdited(input);
                });
        } else if (m_webSearches.remove(id)) {
            QList<CoworkerTurn::WebSource> links;
            const QJsonValue content = block.value(QStringLiteral("content"));
            if (content.isArray()) {
                for (const QJsonValue& part : content.toArray())
                    if (const std::optional<QString> t = stringField(part.toObject(), QStringLiteral("text")))
                        links += CoworkerRunner::webLinks(*t);
            } else if (content.isString()) {
                links = CoworkerRunner::webLinks(content.toString());
            }
            if (!links.isEmpty())
                emit([links](const CoworkerRunner::Events& e) {
                    for (const CoworkerTurn::WebSource& link : links)
                        if (e.onSource) e.onSource(link);
                });
        }
    }
}

void StreamReader::readResult(const QJsonObject& line)
{
    const auto seconds = [&](const QString& key) {
        return QString::asprintf("%.1f", intField(line, key).value_or(0) / 1000.0);
    };
    mark(QStringLiteral("done: %1 model calls, %2 turns, API %3 s of %4 s")
             .arg(m_modelCalls)
             .arg(intField(line, QStringLiteral("num_turns")).value_or(0))
             .arg(seconds(QStringLiteral("duration_api_ms")), seconds(QStringLiteral("duration_ms"))));
    m_reported = true;
    cancelWatchdog();
    // The tool leaves once it has answered; one that stays is not left
    // running beside the next turn.
    endChild(CoworkerRunner::killGraceMs);
    const bool isError = line.value(QStringLiteral("is_error")).toBool(false);
    const std::optional<QString> result = stringField(line, QStringLiteral("result"));
    std::optional<QString> failure;
    if (!isError) {
        if (!result || isBlank(*result)) restoreHeld();
    } else {
        if (stringField(line, QStringLiteral("subtype")) == u"error_max_turns")
            failure = QStringLiteral(
                "That took too many steps, so it stopped partway. Try a smaller step, or say it another way.");
        else
            failure = CoworkerRunner::describeFailure(result.value_or(QString()));
        restoreHeld();
    }
    const std::optional<QString> answer = isError ? std::nullopt : result;
    emit([answer, failure](const CoworkerRunner::Events& e) {
        if (e.onDone) e.onDone(answer, failure);
    });
}

void StreamReader::speak(const QString& text)
{
    if (text.isEmpty()) return;
    const QString said = m_paragraph ? QStringLiteral("\n\n") + text : text;
    m_paragraph = false;
    m_spoken += said;
    emit([said](const CoworkerRunner::Events& e) {
        if (e.onText) e.onText(said, false);
    });
}

void StreamReader::restoreHeld()
{
    if (!isBlank(m_spoken) || isBlank(m_held)) return;
    m_spoken = m_held;
    m_held.clear();
    emit([text = m_spoken](const CoworkerRunner::Events& e) {
        if (e.onText) e.onText(text, false);
    });
}

void StreamReader::showDraft(int index)
{
    if (!m_drafts.contains(index)) return;
    Draft& draft = m_drafts[index];
    draft.told = CoworkerRunner::now();
    draft.due = false;
    const std::optional<QString> page = jsonString(QStringLiteral("id"), draft.input);
    if (!page) return;
    std::optional<QString> text = partialJSONString(QStringLiteral("text"), draft.input);
    if (!text) text = partialJSONString(QStringLiteral("markdown"), draft.input);
    if (!text) return;
    const qsizetype feed = text->lastIndexOf(u'\n');
    const QString lines = feed < 0 ? QString() : text->left(feed);
    if (lines.size() <= draft.shown) return;
    if (draft.shown == 0) mark(QStringLiteral("the page shows its first lines (%1 characters)").arg(lines.size()));
    draft.shown = lines.size();
    const std::optional<QString> mode = jsonString(QStringLiteral("mode"), draft.input);
    emit([page = *page, mode, lines](const CoworkerRunner::Events& e) {
        if (e.onDraft) e.onDraft(page, mode, lines);
    });
}

} // namespace corbelia
