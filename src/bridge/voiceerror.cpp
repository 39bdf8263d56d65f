#include "voiceerror.h"

#include <QCoreApplication>

QString describe(const std::exception &error)
{
    // A catalogue may carry the program's own sentences; whatever it does not know (the
    // service's messages, the system's texts) is shown as it is.
    return QCoreApplication::translate("Messages", error.what());
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return describe(caught);
    } catch (...) {
        return QCoreApplication::translate("Messages", "Unknown error");
    }
}
