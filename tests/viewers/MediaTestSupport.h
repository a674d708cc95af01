#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Test media made at test time by the ffmpeg command into the caller's folder.
// Returns whether ffmpeg ran and wrote the file.
inline bool makeMedia(const QStringList& arguments, const QString& output)
{
    QProcess ffmpeg;
    QStringList all{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    all += arguments;
    all << output;
    ffmpeg.start(QStringLiteral("ffmpeg"), all);
    if (!ffmpeg.waitForFinished(60000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
        return false;
    }
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Common inputs: a test picture that moves, and a tone.
inline QStringList videoOf(double seconds, int width, int height)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=25").arg(seconds).arg(width).arg(height),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

inline QStringList toneOf(double seconds, int frequency = 440)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(frequency).arg(seconds)};
}
