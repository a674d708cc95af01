/*
 * Connects the shared onboarding flow to a window, and lets a test driver steer and inspect it.
 * wireOnboarding() fills a Host with callbacks through which the flow reaches the sheets, canvas,
 * viewer, palette and analytics, then hands it over whole. The second half reads "onboard" command
 * lines in run(), calls the same shared flow, and reports its state as single log lines of
 * name=value pairs.
 */
#include "app/OnboardingWiring.h"

#include "app/Sheets.h"
#include "automation/TestDriver.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "library/Library.h"
#include "onboarding/FolderPicker.h"
#include "onboarding/LookThroughVerbs.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingPieces.h"
#include "interface/Glass.h"
#include "onboarding/OnboardingScreen.h"
#include "palette/Palette.h"
#include "platform/Log.h"
#include "updates/Analytics.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace corbelia {

// Call it again for each new window; the later Host takes the place of the earlier one. The viewer
// and palette are captured by reference, so they must live as long as the Host that holds them.
void wireOnboarding(Library& library, CanvasModel& model, Viewer& viewer, Palette& palette, QWidget* window)
{
    Onboarding& onboarding = Onboarding::shared();
    onboarding.useLibrary(&library);
    LookThroughVerbs::listen(library);
    // The flow is the application's and outlives the window that wires it
    // (a later window wires it again): what it asks of a window that has
    // gone is answered as if there were no canvas, and done nowhere.
    QPointer<QWidget> parent(window);
    QPointer<CanvasModel> canvas(&model);
    Onboarding::Host host;
    host.showSheet = [] { Sheets::shared().showOnboarding(); };
    host.closeSheet = [] { Sheets::shared().close(); };
    host.closeCoworker = [] {
        if (Coworker::shared().isOpen()) Coworker::shared().close();
    };
    host.canvasCamera = [canvas]() -> std::optional<QPointF> {
        // No value means no canvas, which a point of 0, 0 could not say, since the camera can
        // really stand there.
        if (!canvas) return std::nullopt;
        return QPointF(canvas->camera().x, canvas->camera().y);
    };
    host.showTopLevel = [canvas, &viewer] {
        if (!canvas) return;
        // The viewer goes first, so that no open file is left lying over the top level.
        viewer.close();
        canvas->show(std::nullopt);
        canvas->refreshCards();
    };
    host.openPage = [&palette](const Node& page) {
        // The handler is looked up at the time of the call, so one set after this wiring is still
        // found; with none set, nothing opens.
        if (palette.onOpen) palette.onOpen(page);
    };
    host.track = [](const QString& event, const QVariantMap& properties) {
        Analytics::shared().track(event, properties);
    };
    host.pickFolders = [parent] {
        // A window that has gone and a cancelled picker give the same answer, an empty list.
        if (!parent) return QStringList();
        FolderPicker dialog(parent);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    onboarding.setHost(std::move(host));
    // The chord that summons the coworker is only acknowledged while the
    // first run is up.
    Coworker::shared().chordTaken = [] {
        // Asked at each press, so the same handler serves during the first run and after it. False
        // reports that the chord was not taken here.
        if (!Sheets::shared().onboarding()) return false;
        Onboarding::shared().noteChordTried();
        return true;
    };
}

namespace DriverOnboardingVerbs {

namespace {

QString yes(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The canvas's open page and the folder it shows, "top" at the top level.
std::pair<QString, QString> canvasPlace()
{
    const CanvasModel* canvas = TestDriver::canvas ? TestDriver::canvas() : nullptr;
    // The driver's canvas function may be unset or may return null. Both print "none" for the
    // folder, which keeps them apart from "top", a canvas at its top level.
    if (!canvas) return {QStringLiteral("none"), QStringLiteral("none")};
    const std::optional<Node>& page = canvas->openPage();
    return {page ? page->id : QStringLiteral("none"), canvas->folderID().value_or(QStringLiteral("top"))};
}

void logState()
{
    const Onboarding& flow = Onboarding::shared();
    // No proposal and a proposal without folders both print folders=0.
    const std::optional<MacScan::Proposal>& proposal = flow.proposal();
    const auto [open, folder] = canvasPlace();
    // The nudge goes last: it has spaces.
    log(QStringLiteral("TestDriver onboard: step=%1 sheet=%2 name=%3 use=%4 choice=%5 looked=%6 folders=%7 "
                       "suggested=%8 open=%9 folder=%10 viewer=%11 applying=%12 nudge=%13")
            .arg(Onboarding::stepName(flow.step()), yes(Sheets::shared().onboarding()), flow.name(),
                 flow.use() ? Onboarding::useName(*flow.use()) : QStringLiteral("none"))
            .arg(flow.choice())
            .arg(flow.looked())
            .arg(proposal ? proposal->folders.size() : 0)
            .arg(proposal ? proposal->suggested : 0)
            .arg(open, folder, yes(Viewer::shared().isOpen()), yes(flow.applying()),
                 flow.nudge().value_or(QStringLiteral("none"))));
}

void logConnection()
{
    const Onboarding& flow = Onboarding::shared();
    // Three answers are possible: 1, 0, and "none" while the flow holds no answer. The key draft
    // is logged by its length alone, which keeps its text out of the log.
    const std::optional<bool> signedIn = flow.claudeSignedIn();
    // The problem goes last: it has spaces.
    log(QStringLiteral("TestDriver onboard connection: installed=%1 signedin=%2 saved=%3 asked=%4 chord=%5 "
                       "connected=%6 panel=%7 draft=%8 problem=%9")
            .arg(yes(flow.claudeInstalled()), signedIn ? yes(*signedIn) : QStringLiteral("none"), yes(flow.keySaved()),
                 yes(flow.keyAsked()), yes(flow.chordTried()), yes(flow.connected()), yes(Coworker::shared().isOpen()))
            .arg(flow.keyDraft().size())
            .arg(flow.keyProblem().value_or(QStringLiteral("none"))));
}

// What the screen shows: its page, title, the top bar's controls and what
// has the keys.
void logScreen()
{
    // The first top-level window that holds an onboarding screen ends the search; if none does,
    // the pointer is null and the fields below print 0 or "none".
    OnboardingScreen* screen = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if ((screen = top->findChild<OnboardingScreen*>())) break;
    const QWidget* page = screen ? screen->page() : nullptr;
    const auto* title = page ? page->findChild<WrappedText*>(QStringLiteral("onboardingTitle")) : nullptr;
    const auto shown = [](const QWidget* w) { return yes(w && w->isVisible()); };
    // The name field is reported as "name", other widgets by their class name, and "none" means
    // that no widget has the keyboard.
    QWidget* focus = QApplication::focusWidget();
    const QString keys = !focus ? QStringLiteral("none")
                         : screen && focus == screen->nameField() ? QStringLiteral("name")
                                                                   : QString::fromUtf8(focus->metaObject()->className());
    // The folder picker is up while it runs modally over the window.
    const bool picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
    log(QStringLiteral("TestDriver onboard screen: shown=%1 page=%2 back=%3 skip=%4 keys=%5 picker=%6 title=%7")
            .arg(shown(screen), page ? page->objectName() : QStringLiteral("none"),
                 // A control fading out is gone already.
                 yes(screen && screen->isVisible() && screen->backShown()),
                 yes(screen && screen->isVisible() && screen->skipShown()), keys, yes(picker),
                 title ? title->text() : QStringLiteral("none")));
}

} // namespace

bool run(const QStringList& words, const QString& raw)
{
    // False means that the line was not a command known here: another first word, no verb, or, at
    // the end, an unknown verb. The size check also makes words[1] valid below.
    if (words.value(0) != u"onboard" || words.size() < 2) return false;
    Onboarding& flow = Onboarding::shared();
    // Missing arguments do not fail. words.value(2) gives an empty string, so "choice" alone sets
    // 0 through toInt(), and "look" alone passes an empty list.
    const QString& verb = words[1];
    if (verb == u"start")
        flow.start();
    else if (verb == u"next")
        flow.next();
    else if (verb == u"back")
        flow.back();
    else if (verb == u"close")
        flow.close();
    else if (verb == u"name") {
        // The rest of the line as typed, spaces included.
        const qsizetype at = raw.indexOf(QStringLiteral("name"));
        // Skips the four letters and one space: in "onboard name Ana Lee" the word is found at 8
        // and the text is taken from 13, "Ana Lee". With nothing after the verb, the name becomes
        // empty.
        flow.setName(at < 0 ? QString() : raw.mid(at + 5));
    } else if (verb == u"use")
        flow.setUse(Onboarding::useNamed(words.value(2)));
    else if (verb == u"choice")
        flow.setChoice(words.value(2).toInt());
    else if (verb == u"look")
        // The folders the picker would give, one a word.
        flow.lookThrough(words.mid(2));
    else if (verb == u"stop")
        flow.stopLooking();
    else if (verb == u"go") {
        // An unknown step name moves nothing, yet the command still counts as handled.
        if (const auto step = Onboarding::stepNamed(words.value(2))) flow.go(*step);
    } else if (verb == u"state")
        logState();
    else if (verb == u"connection")
        logConnection();
    else if (verb == u"screen")
        logScreen();
    else if (verb == u"savekey")
        flow.saveKey();
    else if (verb == u"forgetkey")
        flow.forgetKey();
    else if (verb == u"chord")
        flow.noteChordTried();
    else if (verb == u"keydraft") {
        const qsizetype at = raw.indexOf(QStringLiteral("keydraft"));
        // Eight letters and a space are skipped here. The raw line is used because the split words
        // would lose the draft's own spacing.
        flow.setKeyDraft(at < 0 ? QString() : raw.mid(at + 9));
    }
    else
        return false;
    return true;
}

} // namespace DriverOnboardingVerbs

} // namespace corbelia
