/*
 * Both ends of reading a file's text in a child process: the application's side starts the child
 * and decodes its answer, the child's side parses its arguments, extracts the text and writes the
 * answer. The two share only argument order and compact JSON, so encode must stay in step with
 * decode, and encodeJobs with jobOf. In a batch, an answer belongs to a job by position alone, so
 * neither side may skip or reorder a line. Without a program to run, the same extraction happens
 * in the calling process.
 */
#include "search/IndexTextChild.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace corbelia {

namespace {

const QString flag = QStringLiteral("--index-text");
const QString newRead = QStringLiteral("new");
const QString scanRead = QStringLiteral("scan");
const QString batchFlag = QStringLiteral("--index-text-batch");

// The settings that single reads and batches have in common; read() adds the file, arguments and
// output name, while readBatch() copies the fields into a Batch.
ReaderChildren::Request requestFor(const QString& program)
{
    ReaderChildren::Request request;
    request.program = program;
    request.topic = QStringLiteral("index");
    request.verb = QStringLiteral("reading");
    request.worker = QStringLiteral("reader");
    request.limit = IndexTextChild::readLimit;
    return request;
}

// One job of a batch as the child reads it; none for a line that is not one.
std::optional<IndexTextChild::BatchJob> jobOf(const QByteArray& line)
{
    // A line that does not parse gives an empty object, whose values are undefined and fail the
    // type checks below, so no separate parse check is needed.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonValue file = document.object().value(QStringLiteral("file"));
    const QJsonValue mime = document.object().value(QStringLiteral("mime"));
    const QJsonValue scan = document.object().value(QStringLiteral("scan"));
    if (!file.isString() || !QFileInfo(file.toString()).isAbsolute() || !mime.isString() || !scan.isBool())
        return std::nullopt;
    // The id stays empty because the list does not carry one; the caller matches answers to its
    // own jobs by position.
    return IndexTextChild::BatchJob{Indexer::Job{QString(), file.toString(), mime.toString()}, scan.toBool()};
}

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
    // Extraction in this process counts as drawn even when it found no text: the outcome says how
    // the read ended, the result what it gave.
    if (program.isEmpty() || !takes(job))
        return {ReaderChildren::Outcome::drawn, TextExtraction::extractText(job, wasScan)};
    ReaderChildren::Request request = requestFor(program);
    request.arguments = [job, wasScan](const QString& out) { return arguments(job, wasScan, out); };
    request.file = job.url;
    request.outName = QStringLiteral("text.json");
    request.refusal = "no answer";
    const ReaderChildren::Result ran = ReaderChildren::shared().run(request);
    // The result keeps its default, source "none" without text, so only the outcome tells the
    // caller what happened.
    if (ran.outcome != ReaderChildren::Outcome::drawn) return {ran.outcome};
    if (std::optional<TextExtraction::Result> result = decode(ran.answer))
        return {ReaderChildren::Outcome::drawn, std::move(*result)};
    // The child ended normally but its answer did not decode: the default Read has outcome none,
    // which callers must not take for a drawn result.
    return {};
}

std::vector<IndexTextChild::Read> IndexTextChild::readBatch(const std::vector<BatchJob>& jobs)
{
    std::vector<Read> reads;
    const QString program = ReaderChildren::ownProgram();
    if (program.isEmpty()) {
        // Each job goes through read(), which finds no program either and extracts here, so this
        // path gives a Read for every job.
        for (const BatchJob& job : jobs) reads.push_back(read(job.job, job.wasScan));
        return reads;
    }
    const ReaderChildren::Request names = requestFor(program);
    ReaderChildren::Batch batch{program, [](const QString& list, const QString& out) {
                                    return QStringList{batchFlag, QFileInfo(list).absoluteFilePath(),
                                                       QFileInfo(out).absoluteFilePath()};
                                }, encodeJobs(jobs), {}, names.topic, names.verb, names.worker, names.limit};
    // Filled in the same order as the encoded list, so that both name the same file at a given
    // position.
    for (const BatchJob& job : jobs) batch.files << job.job.url;
    ReaderChildren::BatchResult ran = ReaderChildren::shared().runBatch(batch);
    for (const QByteArray& answer : ran.answers) {
        // An answer that does not decode still takes its place in the list; dropping it would
        // shift each later text onto the wrong file.
        if (std::optional<TextExtraction::Result> result = decode(answer))
            reads.push_back({ReaderChildren::Outcome::drawn, std::move(*result)});
        else
            reads.push_back({});
    }
    // With 16 jobs and 5 answers, drawn gives 5 reads, failed gives 6 with the last marked failed,
    // and stopped gives 16, the last 11 marked stopped. The caller reads a short list as files
    // still to be tried.
    switch (ran.outcome) {
    case ReaderChildren::Outcome::drawn: break;
    case ReaderChildren::Outcome::failed: reads.push_back({ReaderChildren::Outcome::failed}); break;
    // No child (none), or the application is going: the same for each file left.
    case ReaderChildren::Outcome::none:
    case ReaderChildren::Outcome::stopped: reads.resize(jobs.size(), Read{ran.outcome}); break;
    }
    return reads;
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
    // Null stands for no text and stays distinct from an empty string, which decode() gives back
    // as text that is present but empty.
    answer.insert(QStringLiteral("text"), result.text ? QJsonValue(*result.text) : QJsonValue(QJsonValue::Null));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QByteArray IndexTextChild::encodeJobs(const std::vector<BatchJob>& jobs)
{
    QByteArray list;
    for (const BatchJob& job : jobs) {
        // Absolute, so that the child reads the file the index means.
        const QJsonObject line{{QStringLiteral("file"), QFileInfo(job.job.url).absoluteFilePath()},
                               {QStringLiteral("mime"), job.job.mime},
                               {QStringLiteral("scan"), job.wasScan}};
        // JSON escapes a newline inside a string, so even a file name that holds one stays on a
        // single line and the newline can separate jobs.
        list += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    return list;
}

std::optional<TextExtraction::Result> IndexTextChild::decode(const QByteArray& answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue source = document.object().value(QStringLiteral("source"));
    const QJsonValue text = document.object().value(QStringLiteral("text"));
    // A missing "text" key is undefined rather than null, so it is refused; an answer without text
    // has to say so.
    if (!source.isString() || source.toString().isEmpty() || !(text.isString() || text.isNull())) return std::nullopt;
    return TextExtraction::Result{source.toString(), text.isString() ? std::optional(text.toString()) : std::nullopt};
}

std::optional<int> IndexTextChild::runMode(const QStringList& arguments)
{
    // The match is on the whole argument, so the batch flag, which begins with the same letters,
    // is not taken for this one.
    const qsizetype at = arguments.indexOf(flag);
    // Counts the values after the flag: with the flag at 1, six arguments leave 6 - 1 - 1 = 4 and
    // pass, while five leave 3 and do not.
    if (at < 0 || arguments.size() - at - 1 < 4) return std::nullopt;
    ReaderChildren::beChild();
    const QString file = QDir::current().absoluteFilePath(arguments[at + 1]);
    // Any word other than "scan" counts as a new read.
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

std::optional<int> IndexTextChild::runBatchMode(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(batchFlag);
    if (at < 0 || arguments.size() - at - 1 < 2) return std::nullopt;
    ReaderChildren::beChild();
    QFile list(QDir::current().absoluteFilePath(arguments[at + 1]));
    QFile answers(QDir::current().absoluteFilePath(arguments[at + 2]));
    const auto refuse = [] {
        std::fputs("no answer\n", stdout);
        std::fflush(stdout);
        return 1;
    };
    if (!list.open(QIODevice::ReadOnly) || !answers.open(QIODevice::WriteOnly | QIODevice::Append)) return refuse();
    const TextExtraction::Result unread{QStringLiteral("none"), std::nullopt};
    // A line a job, as the list has them; the list's last newline ends no job.
    QList<QByteArray> lines = list.readAll().split('\n');
    // "a\nb\n" splits into "a", "b" and an empty piece, which goes; an empty list splits into one
    // empty piece and so leaves no jobs.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QElapsedTimer work;
    work.start();
    for (const QByteArray& line : lines) {
        // Checked between jobs only: one begun at 3.9 s runs to its end, and the next is not
        // started. Stopping here is still a success, with fewer answers than jobs.
        if (work.elapsed() >= std::chrono::milliseconds(batchWork).count()) break;
        const std::optional<BatchJob> job = jobOf(line);
        // A line that holds no job gets the "none" answer instead of being skipped, which keeps
        // the later answers in position.
        const TextExtraction::Result result = job ? TextExtraction::extractText(job->job, job->wasScan) : unread;
        // Handed to the system at once: the answers written outlive this
        // process should a later file end it.
        const QByteArray answer = encode(result) + '\n';
        if (answers.write(answer) != answer.size() || !answers.flush()) return refuse();
    }
    const QByteArray said = "wrote " + QFile::encodeName(arguments[at + 2]) + '\n';
    std::fwrite(said.constData(), 1, size_t(said.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace corbelia
