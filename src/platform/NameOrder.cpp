#include "platform/NameOrder.h"

#include <QCollator>
#include <QLocale>

namespace corbelia {

namespace {

QLocale collationLocale()
{
    QLocale locale;
    if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

int compareNames(QStringView a, QStringView b)
{
    // A collator is not safe to share between threads; one per thread is
    // made once, so sorting a long list costs no set-up per comparison.
    static thread_local const QCollator collator = [] {
        QCollator c(collationLocale());
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int c = collator.compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace corbelia
