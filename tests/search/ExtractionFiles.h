#pragma once

#include "support/SourcePlaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {

// A temporary folder for the files one extraction test writes, and the
// fixtures made by real producers (fixtures/make-fixtures.sh).
class ExtractionFiles : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QString fixture(const QString& name)
    {
        return test::sourcePath(u"tests/search/fixtures/") + name;
    }
    QTemporaryDir dir;
};

} // namespace corbelia::test
