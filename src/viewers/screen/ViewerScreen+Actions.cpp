/*
 * Carries out what the user asks of the shown file: saving a copy to the Downloads folder, opening
 * it in another app, PDF find and fit, and following a link. A download picks a name, brings the
 * content down from the cloud if need be, then writes on a pool thread and reports back on the
 * main thread. The screen may close at any point on that path, so the later steps hold it through
 * a guarded pointer and touch it just to emit a signal.
 */
#include "interface/ShowInFiles.h"
#include "interface/Toasts.h"
#include "platform/FreeName.h"
#include "platform/PlatformWords.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "viewers/OpenWith.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/screen/ViewerScreen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

// What the viewer's buttons and menus do with the shown file.

namespace corbelia {

// Builds a file name from the title and gives it the file's own extension. The title “Q1/Q2: plan”
// for a file “a.pdf” becomes “Q1-Q2- plan.pdf”. Leading dots are dropped, as they would hide the
// file on Unix systems.
QString ViewerScreen::downloadName(const QString& title, const QString& url)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    // Other characters that can't stand in a file name here.
    name.replace(QChar(0), QLatin1Char('-'));
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    const QFileInfo file(url);
    // Spaces and tabs are stripped from a copy just for this test, so a usable name keeps its own.
    // A title of nothing but dots and blanks falls back to the file's name.
    QString blank = name;
    blank.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (blank.isEmpty()) name = file.fileName();
    const QString extension = file.suffix();
    if (!extension.isEmpty()) {
        // A dot in the title need not start an extension: “report.v2” for a PDF has “v2” here,
        // which differs, and becomes “report.v2.pdf”. The comparison ignores case, so “report.PDF”
        // stays as it is.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString own = dot > 0 ? name.mid(dot + 1) : QString();
        if (own.toLower() != extension.toLower()) name += QLatin1Char('.') + extension;
    }
    return name;
}

QString ViewerScreen::downloadTarget(const QString& folder, const QString& name)
{
    return freeFileName(folder, name);
}

void ViewerScreen::download()
{
    const std::optional<QString> path = url();
    if (!path) return;
    const QString name = downloadName(m_node.title, *path);
    // Links are resolved, so the placeholder test and the copy both work on the real file. The
    // canonical path is empty when the file doesn't exist, and the plain path is used then.
    const QString source = QFileInfo(*path).canonicalFilePath().isEmpty() ? *path : QFileInfo(*path).canonicalFilePath();
    // The returned string is passed to the later toasts of this download, which ties the outcome
    // to this first message.
    const QString toast = Toasts::shared().show(QStringLiteral("Downloading “") + name + QStringLiteral("”…"),
                                                std::nullopt, QStringLiteral("arrow.down.circle"));
    // Holds the source by value, because it runs on another thread after this method has returned.
    auto copy = [source](const QString& target) {
        // QFile::copy refuses to replace a file that exists.
        return QFile::copy(source, target);
    };
    if (!isDataless(source)) {
        saveToDownloads(name, toast, copy);
        return;
    }
    // A placeholder has no content to copy: it comes down from the cloud
    // first, and the download goes on even when this screen has closed.
    QPointer<ViewerScreen> self(this);
    CloudFiles::shared().download(source, [self, name, toast, copy](bool cameDown) {
        if (!cameDown) {
            Toasts::shared().show(QStringLiteral("Couldn’t download this file"),
                                  platformWords(QStringLiteral("It couldn’t be brought down from iCloud. Check that "
                                                               "this Mac is online, then try again.")),
                                  QStringLiteral("exclamationmark.circle"), std::nullopt, toast);
            if (self) Q_EMIT self->downloadFailed();
            return;
        }
        writeToDownloads(self, name, toast, copy);
    });
}

// For a caller that produces the file itself. The function given runs on a pool thread, so it must
// not touch widgets, and it must own what it captures; its result decides which toast appears.
// This call returns before the file is written.
void ViewerScreen::saveToDownloads(const QString& name, const QString& toast,
                                   std::function<bool(const QString& target)> write)
{
    writeToDownloads(this, name, toast, std::move(write));
}

void ViewerScreen::writeToDownloads(QPointer<ViewerScreen> self, const QString& name, const QString& toast,
                                    std::function<bool(const QString& target)> write)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) return;
    QThreadPool::globalInstance()->start([self, folder, name, toast, write = std::move(write)] {
        QDir().mkpath(folder);
        // The name is chosen on the pool thread, just before writing and after the folder has been
        // made. If another program takes it in between, the copy fails instead of replacing that
        // file.
        const QString target = downloadTarget(folder, name);
        const bool written = write(target);
        // Widgets and toasts belong to the main thread. The application object receives the call
        // rather than the screen, so the outcome is shown even when the screen has closed
        // meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, written, target, toast] {
                if (written) {
                    // The toast names the file from the target, since that is where it was really
                    // written and may differ from the name first asked for.
                    Toasts::shared().show(QStringLiteral("Downloaded “") + QFileInfo(target).fileName() +
                                              QStringLiteral("”"),
                                          std::nullopt, QStringLiteral("arrow.down.circle"),
                                          Toasts::Action{platformWords(QStringLiteral("Show in Finder")),
                                                         [target] { corbelia::showInFiles({target}); }},
                                          toast);
                    if (self) Q_EMIT self->downloaded(target);
                } else {
                    Toasts::shared().show(QStringLiteral("Couldn’t download this file"),
                                          QStringLiteral("Check that your Downloads folder has room for it, then try "
                                                         "again."),
                                          QStringLiteral("exclamationmark.circle"), std::nullopt, toast);
                    if (self) Q_EMIT self->downloadFailed();
                }
            },
            Qt::QueuedConnection);
    });
}

// Needs m_pdf to be set, as does fitPDFWidth below.
void ViewerScreen::findInPDF()
{
    m_pdf->find().open();
}

void ViewerScreen::fitPDFWidth()
{
    m_pdf->fitToWidth();
}

void ViewerScreen::openInApp()
{
    const std::optional<QString> path = url();
    if (!path) return;
    // With no application known the system is asked to open it as it would.
    OpenWith::open(*path, OpenWith::defaultApp(*path));
}

} // namespace corbelia

namespace corbelia {

void ViewerScreen::askToOpen(const QString& url)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Open this link?"),
                    QStringLiteral("The document links to “%1”, which may open an app or run something on this "
                                   "computer.").arg(url),
                    QMessageBox::Cancel, this);
    QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    // Cancel is the default, so pressing Return by habit does not open the link.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // exec blocks until the box closes. Comparing with the added button means that Cancel, Escape
    // and closing the box all leave the link unopened.
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl(url));
}

} // namespace corbelia
