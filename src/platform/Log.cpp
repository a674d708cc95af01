#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace corbelia {

bool logsToConsole()
{
    static const bool console = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return console;
}

namespace {

QString variantText(const QVariant& v)
{
    if (!v.isValid()) return QStringLiteral("(null)");
    if (v.canConvert<QString>()) return v.toString();
    return QString::fromUtf8(v.typeName());
}

} // namespace

QString formatLine(const QString& format, std::initializer_list<QVariant> args)
{
    QString out;
    out.reserve(format.size() + 16);
    auto arg = args.begin();
    const int n = static_cast<int>(format.size());
    for (int i = 0; i < n; ++i) {
        QChar c = format[i];
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Parse flags, width, precision and length modifiers.
        int j = i + 1;
        QString flags;
        while (j < n && QStringLiteral("-+ 0#").contains(format[j])) flags += format[j++];
        int width = -1;
        while (j < n && format[j].isDigit()) width = (width < 0 ? 0 : width * 10) + format[j++].digitValue();
        int precision = -1;
        if (j < n && format[j] == u'.') {
            ++j;
            precision = 0;
            while (j < n && format[j].isDigit()) precision = precision * 10 + format[j++].digitValue();
        }
        while (j < n && QStringLiteral("hlqLzjt").contains(format[j])) ++j;
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        QChar conv = format[j];
        QVariant value = arg != args.end() ? *arg++ : QVariant();
        QString piece;
        switch (conv.unicode()) {
        case '@':
        case 's':
            piece = variantText(value);
            break;
        case 'd':
        case 'i':
            piece = QString::number(value.toLongLong());
            break;
        case 'u':
            piece = QString::number(value.toULongLong());
            break;
        case 'x':
            piece = QString::number(value.toULongLong(), 16);
            break;
        case 'X':
            piece = QString::number(value.toULongLong(), 16).toUpper();
            break;
        case 'f':
        case 'F':
            piece = QString::number(value.toDouble(), 'f', precision < 0 ? 6 : precision);
            break;
        case 'e':
            piece = QString::number(value.toDouble(), 'e', precision < 0 ? 6 : precision);
            break;
        case 'g':
            piece = QString::number(value.toDouble(), 'g', precision < 0 ? 6 : precision);
            break;
        case 'c':
            piece = QString(QChar(static_cast<char16_t>(value.toInt())));
            break;
        default:
            piece = format.mid(i, j - i + 1);
            break;
        }
        if (width > 0 && piece.size() < width) {
            const bool left = flags.contains(u'-');
            const QChar pad = flags.contains(u'0') && !left ? u'0' : u' ';
            if (left)
                piece = piece.leftJustified(width, u' ');
            else if (pad == u'0' && (piece.startsWith(u'-') || piece.startsWith(u'+')))
                piece = piece.left(1) + piece.mid(1).rightJustified(width - 1, u'0');
            else
                piece = piece.rightJustified(width, pad);
        }
        out += piece;
        i = j;
    }
    return out;
}

namespace {

void write(const QString& line)
{
    if (logsToConsole()) {
        // Left to the process: worker threads still log while it ends, after
        // the statics have gone.
        static std::mutex& mutex = *new std::mutex;
        const QByteArray stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        static const QByteArray& name = *new QByteArray([] {
            QString n = QCoreApplication::applicationName();
            return (n.isEmpty() ? QStringLiteral("corbelia") : n).toUtf8();
        }());
        const QByteArray text = line.toUtf8();
        std::lock_guard lock(mutex);
        std::fprintf(stderr, "%s %s[%d] %s\n", stamp.constData(), name.constData(), static_cast<int>(getpid()),
                     text.constData());
        std::fflush(stderr);
        return;
    }
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("corbelia", LOG_PID, LOG_USER); });
    syslog(LOG_INFO, "%s", line.toUtf8().constData());
}

} // namespace

void log(const QString& line)
{
    write(line);
}

void logFormat(const QString& format, std::initializer_list<QVariant> args)
{
    write(args.size() == 0 ? format : formatLine(format, args));
}

} // namespace corbelia
