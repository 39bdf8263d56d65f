#include "voiceerror.h"

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return describe(caught);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
