#include "onboarding/Onboarding.h"

#include "library/Library.h"
#include "platform/Defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace corbelia {

std::function<void()> Onboarding::showSheet;

Onboarding& Onboarding::shared()
{
    static Onboarding* onboarding = new Onboarding;
    return *onboarding;
}

bool Onboarding::libraryIsNew(const Library& library)
{
    if (isToolServer()) return false;
    if (QFileInfo::exists(library.databasePath())) return false;
    const QDir root(library.root());
    if (!root.exists()) return true;
    for (const QString& name : root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!name.startsWith(u'.')) return false;
    return true;
}

void Onboarding::showIfNeeded(bool isNew, const Library& library)
{
    if (!isNew || Defaults::shared().boolean(QStringLiteral("onboarded.") + library.root(), false)) return;
    QTimer::singleShot(600, this, [this] { start(); });
}

void Onboarding::start()
{
    cancelWork();
    setStep(Step::profile);
    if (showSheet) showSheet();
}

void Onboarding::cancelWork()
{
    ++m_cancels;
}

void Onboarding::setStep(Step step)
{
    if (m_step == step) return;
    m_step = step;
    Q_EMIT stepChanged();
}

} // namespace corbelia
