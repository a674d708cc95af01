// Any bytes as a PDF whose pages are tallied for drawings: each page's
// content stream and its forms are read or passed over, never a crash,
// however they nest or refer to themselves.
#include "coworker/engine/CoworkerFiles.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // qpdf reads files: the input goes to one of this process's own.
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz-pdfmarks-") + QString::number(getpid()) + QStringLiteral(".pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    if (const std::unique_ptr<corbelia::CoworkerFiles::PdfPages> pdf = corbelia::CoworkerFiles::PdfPages::open(path)) {
        (void)corbelia::CoworkerFiles::repeatedMarks(*pdf);
        for (int page = 1; page <= pdf->count() && page <= 16; ++page) (void)pdf->tally(page);
    }
    return 0;
}
