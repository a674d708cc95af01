#include "search/IndexTextChild.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace corbelia {

namespace {

const QString flag = QStringLiteral("--index-text");
const QString newRead = QStringLiteral("new");
const QString scanRead = QStringLiteral("scan");

} // namespace

bool IndexTextChild::takes(const Indexer::Job& job)
{
    const TextExtraction::Reader reader = TextExtraction::readerOf(job);
    return reader != TextExtraction::Reader::none && reader != TextExtraction::Reader::plain;
}

bool IndexTextChild::inChild(const Indexer::Job& job)
{
    return takes(job) && !ReaderChildren::ownProgram().isEmpty();
}

IndexTextChild::Read IndexTextChild::read(const Indexer::Job& job, bool wasScan)
{
    const QString program = ReaderChildren::ownProgram();
    if (program.isEmpty() || !takes(job))
        return {ReaderChildren::Outcome::drawn, TextExtraction::extractText(job, wasScan)};
    ReaderChildren::Request request;
    request.program = program;
    request.arguments = [job, wasScan](const QString& out) { return arguments(job, wasScan, out); };
    request.file = job.url;
    request.outName = QStringLiteral("text.json");
    request.refusal = "no answer";
    request.topic = QStringLiteral("index");
    request.verb = QStringLiteral("reading");
    request.worker = QStringLiteral("reader");
    const ReaderChildren::Result ran = ReaderChildren::shared().run(request);
    if (ran.outcome != ReaderChildren::Outcome::drawn) return {ran.outcome};
    if (std::optional<TextExtraction::Result> result = decode(ran.answer))
        return {ReaderChildren::Outcome::drawn, std::move(*result)};
    return {};
}

QStringList IndexTextChild::arguments(const Indexer::Job& job, bool wasScan, const QString& out)
{
    // Absolute, so that no file name is ever read as one of our options.
    return {flag, QFileInfo(job.url).absoluteFilePath(), job.mime, wasScan ? scanRead : newRead,
            QFileInfo(out).absoluteFilePath()};
}

QByteArray IndexTextChild::encode(const TextExtraction::Result& result)
{
    QJsonObject answer{{QStringLiteral("source"), result.source}};
    answer.insert(QStringLiteral("text"), result.text ? QJsonValue(*result.text) : QJsonValue(QJsonValue::Null));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

std::optional<TextExtraction::Result> IndexTextChild::decode(const QByteArray& answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue source = document.object().value(QStringLiteral("source"));
    const QJsonValue text = document.object().value(QStringLiteral("text"));
    if (!source.isString() || source.toString().isEmpty() || !(text.isString() || text.isNull())) return std::nullopt;
    return TextExtraction::Result{source.toString(), text.isString() ? std::optional(text.toString()) : std::nullopt};
}

std::optional<int> IndexTextChild::runMode(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || arguments.size() - at - 1 < 4) return std::nullopt;
    const QString file = QDir::current().absoluteFilePath(arguments[at + 1]);
    const bool wasScan = arguments[at + 3] == scanRead;
    const QString out = QDir::current().absoluteFilePath(arguments[at + 4]);
    const TextExtraction::Result result = TextExtraction::extractText(Indexer::Job{QString(), file, arguments[at + 2]},
                                                                      wasScan);
    // Through a temporary and a rename, so that the reader of the answer
    // never sees half of it.
    const bool wrote = AtomicFile::write(out, encode(result)) == 0;
    const QByteArray line = wrote ? "wrote " + QFile::encodeName(arguments[at + 4]) + '\n' : QByteArray("no answer\n");
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return wrote ? 0 : 1;
}

} // namespace corbelia
