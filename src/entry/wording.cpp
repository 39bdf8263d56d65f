/*
 * Looks up a built-in catalogue by the user's locale, then the English one, and installs it; the
 * application, as parent, owns the loaded translator.
 */
#include "wording.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace Wording {

bool install(QCoreApplication &application)
{
    auto *catalogue = new QTranslator(&application);
    if (catalogue->load(QLocale(), QStringLiteral("tovask"), QStringLiteral("_"), QStringLiteral(":/i18n")) ||
        catalogue->load(QStringLiteral(":/i18n/tovask_en.qm"))) {
        return QCoreApplication::installTranslator(catalogue);
    }
    delete catalogue;
    return false;
}

} // namespace Wording
