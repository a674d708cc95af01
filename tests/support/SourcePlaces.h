#pragma once

#include <QString>
#include <QStringView>

// Where a test, a benchmark or a helper program finds the checkout it was
// built from (fixtures, scripts, stand-in programs) and its build tree (the
// application and the helpers beside it). Both are found when the program
// runs: the build tree is the nearest folder above the program that holds
// CMakeCache.txt, and the checkout is named in the file `source-dir` that
// configuring writes there. So no compiled object holds either place, and a
// checkout at another path reuses every object the compiler cache holds.
namespace corbelia::test {

// The checkout's top folder.
QString sourceDir();
// `relative` (as "tests/office/fixtures/plain.docx") inside the checkout.
QString sourcePath(QStringView relative);
// The build tree's top folder; CORBELIA_TEST_BIN names another. (TestSupport.h
// declares it too, where the tests have always found it.)
QString buildDir();
// `relative` (as "src/app/corbelia") inside the build tree.
QString buildPath(QStringView relative);

// The stand-in for the coworker's command-line tool, and for the local
// embedding server, that the coworker and search tests install.
QString fakeClaude();
QString fakeEmbeddingServer();

} // namespace corbelia::test
