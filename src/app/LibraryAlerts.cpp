/*
 * Runs the dialogs through which a person picks another library folder or learns why the current
 * one did not come up. reportLibraryProblems() reads the state of Library::shared() and leads to
 * one of three alerts, two of which can pass on to chooseLibrary(), where a good choice ends in
 * Library::switchLibrary(). The modal functions return nothing, so a caller learns the outcome by
 * asking the library or pendingLibrarySwitch() again. The last two functions are the two ends of a
 * message between running copies: one posts a process id, the other compares it with its own.
 */
#include "app/LibraryAlerts.h"
#include "interface/ShowInFiles.h"

#include "app/AppDelegate.h"
#include "app/WindowActions.h"
#include "app/WindowConfigurator.h"
#include "platform/PlatformWords.h"
#include "library/Library.h"
#include "library/LibraryChoice.h"
#include "platform/DistributedNotifications.h"
#include "platform/RunFlags.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace corbelia {

namespace {

QString folderName(const QString& path)
{
    // The last part of the path alone: "/data/Work" gives "Work".
    return QDir(path).dirName();
}

void quitApp()
{
    AppDelegate::shared().requestTerminate();
}

// Alerts and panels belong to the window, so that they open above it and
// stay there while the window comes forward.
QWidget* alertParent()
{
    QWidget* main = WindowConfigurator::window();
    // With no main window the result is null, and a dialog built on it stands as a window of its
    // own.
    return main ? main->window() : nullptr;
}

} // namespace

void chooseLibrary()
{
    closeTransientLayers();
    Library& library = Library::shared();
    // Each pass shows one panel. The loop ends on a cancelled panel, on the folder already in use,
    // on a folder that can hold a library, or when the alert is answered with anything but Choose
    // Another.
    for (;;) {
        QFileDialog panel(alertParent(), QStringLiteral("Choose a library folder, or make an empty one for a new library."));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Open Library"));
        if (panel.exec() != QDialog::Accepted) return;
        const QStringList chosen = panel.selectedFiles();
        if (chosen.isEmpty()) return;
        // Both sides of the comparisons below are cleaned, so that "/data/Work/" and "/data/Work"
        // count as the same folder.
        const QString folder = QDir::cleanPath(chosen.first());
        // Choosing the current library again starts no switch. Coming from askForMissingLibrary(),
        // this leads back to its loop, which tests the folder once more.
        if (folder == QDir::cleanPath(library.root())) return;
        if (Library::canHoldLibrary(folder)) {
            // The default folder is passed as no folder at all, the same value that Back to
            // Corbelia Library passes, so both ways reach the default library alike.
            const bool isDefault = folder == QDir::cleanPath(Library::defaultFolder());
            Library::switchLibrary(isDefault ? std::nullopt : std::optional<QString>(folder));
            return;
        }
        QMessageBox alert(alertParent());
        alert.setText(QStringLiteral("“") + folderName(folder) + QStringLiteral("” isn’t a library"));
        alert.setInformativeText(
            QStringLiteral("Choose an empty folder to start a new library, or one you’ve opened as a library before. "
                           "A new library can bring in files from this folder with Corbelia ▸ Onboarding."));
        QPushButton* another = alert.addButton(QStringLiteral("Choose Another…"), QMessageBox::AcceptRole);
        alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        alert.exec();
        if (alert.clickedButton() != another) return;
    }
}

void reportLibraryProblems()
{
    Library& library = Library::shared();
    // At most one alert comes up, and the order decides which: a library held by another process
    // is reported as that, even if its folder is missing or its load failed too.
    if (library.heldBy())
        showAlreadyOpenAlert(*library.heldBy());
    else if (library.rootIsMissing())
        askForMissingLibrary();
    else if (library.loadError())
        showOpenFailureAlert();
}

void showAlreadyOpenAlert(qint32 pid)
{
    // A background run skips the alert and the call to the other copy, but still goes on to quit
    // below.
    if (!isBackgroundRun()) {
        QMessageBox alert(alertParent());
        alert.setText(QStringLiteral("“") + Library::shared().name() + QStringLiteral("” is already open"));
        alert.setInformativeText(
            QStringLiteral("Another copy of Corbelia has this library open. A library opens in one copy at a time, so "
                           "neither saves over the other’s changes. This copy will close and show you that one."));
        alert.addButton(QStringLiteral("Show Other Copy"), QMessageBox::AcceptRole);
        alert.exec();
        // The result is not needed: this copy quits whether or not the other one could be asked
        // forward.
        showOtherCopy(pid);
    }
    quitApp();
}

void askForMissingLibrary()
{
    if (isBackgroundRun()) return;
    Library& library = Library::shared();
    // The folder is looked for again before each alert, so Try Again after a disk is connected
    // leaves the loop and goes on to open the library.
    while (library.rootIsMissing()) {
        QMessageBox alert(alertParent());
        alert.setText(QStringLiteral("Can’t find the library “") + library.name() + QStringLiteral("”"));
        alert.setInformativeText(platformWords(
            QStringLiteral("It was in ") + QFileInfo(library.root()).absolutePath() +
            QStringLiteral(". It may have been renamed or moved in Finder, or be on a disk that isn’t connected. "
                           "Nothing in it has changed.")));
        QPushButton* choose = alert.addButton(QStringLiteral("Choose Library…"), QMessageBox::AcceptRole);
        QPushButton* retry = alert.addButton(QStringLiteral("Try Again"), QMessageBox::ActionRole);
        QPushButton* back = alert.addButton(QStringLiteral("Back to Corbelia Library"), QMessageBox::RejectRole);
        alert.exec();
        if (alert.clickedButton() == choose) {
            chooseLibrary();
            // A cancelled chooser leaves no switch pending, and the person is asked again; with a
            // switch under way this library is no longer wanted.
            if (pendingLibrarySwitch()) return;
        } else if (alert.clickedButton() == retry) {
            // Nothing to do here but go round: the loop's own condition is the new try.
            continue;
        } else if (alert.clickedButton() == back || !alert.clickedButton()) {
            // An alert closed with no button counts as Back to Corbelia Library, so the loop
            // cannot be left without a library to go to.
            Library::switchLibrary(std::nullopt);
            return;
        }
    }
    // Reached once the folder is there again. Another copy may have opened it in the meantime, so
    // the holder is asked for after the open, not before.
    library.open();
    if (library.heldBy()) showAlreadyOpenAlert(*library.heldBy());
}

void showOpenFailureAlert()
{
    if (isBackgroundRun()) return;
    Library& library = Library::shared();
    QMessageBox alert(alertParent());
    alert.setText(QStringLiteral("Couldn’t open the library “") + library.name() + QStringLiteral("”"));
    alert.setInformativeText(
        QStringLiteral("Corbelia couldn’t read it, or couldn’t save in its folder: its data may be damaged, or the "
                       "folder may not allow changes. Nothing in it has changed."));
    QPushButton* choose = alert.addButton(QStringLiteral("Choose Library…"), QMessageBox::AcceptRole);
    QPushButton* show = alert.addButton(platformWords(QStringLiteral("Show in Finder")), QMessageBox::ActionRole);
    QPushButton* quit = alert.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    alert.exec();
    // One answer ends this alert. Unlike the missing library's, it does not come back after a
    // cancelled chooser or after the folder was shown.
    if (alert.clickedButton() == choose)
        chooseLibrary();
    else if (alert.clickedButton() == show)
        showLibraryInFiles();
    else if (alert.clickedButton() == quit)
        quitApp();
}

void showLibraryAlert(const QString& sentence)
{
    QWidget* parent = alertParent();
    // On the heap, because open() returns at once and the alert must outlive this call;
    // WA_DeleteOnClose then frees it.
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corbelia"), sentence, QMessageBox::Ok, parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the windows above the dialog in its parent chain, so with no parent
    // it would block nothing; the whole application is blocked instead.
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

void showLibraryInFiles()
{
    showInFiles({QDir::cleanPath(Library::shared().root())});
}

bool showOtherCopy(qint32 pid)
{
    // On Linux a running process has a directory under /proc named by its id, so 4312 is looked
    // for as /proc/4312. Zero and negative ids name no single process and are refused first.
    if (pid < 1 || !QFileInfo::exists(QStringLiteral("/proc/") + QString::number(pid))) return false;
    return DistributedNotifications::shared().post(QString::fromLatin1(showCopyNotification), QString::number(pid));
}

void listenForShowRequests()
{
    // One observer for the whole process, however often this is called; a second would bring the
    // window forward twice for each request.
    static bool listening = false;
    if (listening) return;
    listening = true;
    // Kept as text, the form in which showOtherCopy() posts it, and captured by value because the
    // handler outlives this call. Each listening copy compares the id, and the one it belongs to
    // acts.
    const QString self = QString::number(QCoreApplication::applicationPid());
    DistributedNotifications::shared().observe(QString::fromLatin1(showCopyNotification), qApp, [self](const QString& pid) {
        if (pid == self) WindowConfigurator::bringMainWindowForward();
    });
}

} // namespace corbelia
