// Saves one file of the library over and over, two contents in turn, and
// prints a line after each save, until it is killed.

#include "library/Library.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString root = QString::fromUtf8(argv[1]);
    const QString file = QString::fromUtf8(argv[2]);
    const QByteArray contents[] = {QByteArray(2 << 20, 'b'), QByteArray(3 << 20, 'a')};
    for (unsigned long n = 0;; ++n) {
        corbelia::FileEdits::writeChecked(contents[n % 2], file, std::nullopt, root);
        std::printf("saved %lu\n", n);
        std::fflush(stdout);
    }
}
