/*
 * Reads, writes and deletes keychain items by running each asynchronous job to its end in a local
 * event loop, so that callers get a plain result. It also moves an API key out of the key file:
 * readExportedKey separates the key from the other lines, the store function takes the key, and
 * only then is the file rewritten or removed. skipped() turns all of this off.
 */
#include "coworker/Keychain.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

namespace corbelia::Keychain {

namespace {

QString trimmed(const QString& text, const QString& characters)
{
    qsizetype start = 0, end = text.size();
    while (start < end && characters.contains(text.at(start))) ++start;
    while (end > start && characters.contains(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// Runs a keychain job to its end; the jobs answer through the event loop.
void finish(QKeychain::Job& job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Timers and other events still run while this waits; only user input is held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool skipped()
{
    return qEnvironmentVariableIsSet("CORBELIA_LIBRARY") || qEnvironmentVariableIsSet("CORBELIA_DRIVER");
}

std::optional<QString> value(const QString& name)
{
    if (skipped()) return std::nullopt;
    QKeychain::ReadPasswordJob job(service);
    job.setKey(name);
    finish(job);
    if (job.error() != QKeychain::NoError) return std::nullopt;
    const QByteArray bytes = job.binaryData();
    QString text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 decode to replacement characters, so encoding the text again gives
    // different bytes and reveals them.
    if (text.isEmpty() || text.toUtf8() != bytes) return std::nullopt;
    return text;
}

bool save(const QString& text, const QString& name)
{
    if (skipped()) return false;
    // Writing replaces the item of that name, so a second save updates it.
    QKeychain::WritePasswordJob job(service);
    job.setKey(name);
    job.setBinaryData(text.toUtf8());
    finish(job);
    return job.error() == QKeychain::NoError;
}

void remove(const QString& name)
{
    if (skipped()) return;
    QKeychain::DeletePasswordJob job(service);
    job.setKey(name);
    finish(job);
}

QString keyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corbelia/keys.env");
}

ExportedKey readExportedKey(const QString& text)
{
    ExportedKey out;
    const QString blanks = QStringLiteral(" \t");
    for (const QString& line : text.split(u'\n')) {
        // Split at the first "=" with empty pieces left out, so a leading
        // "=" moves the split to the next one.
        QStringList pieces;
        qsizetype from = 0;
        // "=A=b" gives A and b, "A=b=c" gives A and b=c, and "A=" gives the single piece A, so a
        // key line with nothing after the sign stays among the kept lines.
        while (pieces.isEmpty() && from <= line.size()) {
            const qsizetype at = line.indexOf(u'=', from);
            if (at < 0) {
                if (from < line.size()) pieces.append(line.mid(from));
                break;
            }
            if (at > from) {
                pieces.append(line.mid(from, at - from));
                if (at + 1 < line.size()) pieces.append(line.mid(at + 1));
            }
            from = at + 1;
        }
        for (QString& piece : pieces) piece = trimmed(piece, blanks);
        const bool keyLine = pieces.size() == 2 && (pieces[0] == apiKeyName ||
                                                    pieces[0] == QStringLiteral("export ") + apiKeyName);
        if (keyLine)
            out.value = trimmed(pieces[1], QStringLiteral("\"'"));
        else
            out.kept.append(line);
    }
    return out;
}

void migrateExportedKey()
{
    migrateExportedKey(keyFilePath(), &save);
}

void migrateExportedKey(const QString& keyFile, bool (*store)(const QString& text, const QString& name))
{
    // Tested before the file is opened, so a skipped run leaves the file and its permissions
    // alone.
    if (skipped()) return;
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) return;
    // A file that holds keys is the owner's alone, whatever made it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const ExportedKey found = readExportedKey(QString::fromUtf8(file.readAll()));
    file.close();
    if (!found.value || found.value->isEmpty()) return;
    // The file changes only after the key is stored; when the store refuses, the key stays in the
    // file for a later call.
    if (!store(*found.value, apiKeyName)) return;
    const QString rest = found.kept.join(u'\n').trimmed();
    if (rest.isEmpty()) {
        QFile::remove(keyFile);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the old one on commit, so a failed write
    // leaves the old lines in place.
    QSaveFile out(keyFile);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write((rest + u'\n').toUtf8());
    if (!out.commit()) return;
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace corbelia::Keychain
