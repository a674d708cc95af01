#include "automation/TestDriver.h"

#include "onboarding/Onboarding.h"

#include <QFileInfo>

namespace corbelia {

bool TestDriver::runOnboardingVerb(const Line& line)
{
    const QString& verb = line.words[0];
    const int n = line.count();
    Onboarding& flow = Onboarding::shared();
    if (verb == u"setup") {
        flow.start();
    } else if (verb == u"setup-look" && n >= 2) {
        // Folder paths as the picker gives them, split at bars.
        flow.lookThrough(fileURLs(line.rest(1).split(u'|', Qt::SkipEmptyParts)));
    } else if (verb == u"setup-next") {
        flow.next();
    } else if (verb == u"setup-back") {
        flow.back();
    } else if (verb == u"setup-chord") {
        flow.noteChordTried();
    } else if (verb == u"setup-keyfield") {
        flow.setKeyAsked(true);
        if (line.word(1) == u"bad") {
            // What a person pastes that is no key: the field says so.
            flow.setKeyDraft(QStringLiteral("notakey"));
            flow.saveKey();
        }
    } else if (verb == u"setup-cmdk") {
        // Leaves the flow as it is: the palette's chord is only tried.
    } else if (verb == u"setup-go" && n >= 2) {
        using Step = Onboarding::Step;
        const QString& word = line.word(1);
        if (word == u"profile")
            flow.go(Step::profile);
        else if (word == u"use")
            flow.go(Step::use);
        else if (word == u"start")
            flow.go(Step::start);
        else if (word == u"coworker")
            flow.go(Step::coworker);
        wait(0.4);
        return true;
    } else {
        return false;
    }
    wait(0.3);
    return true;
}

} // namespace corbelia
