// One iCalendar text as the calendar reader takes it, over one day as the meeting
// suggestions ask for.
#include "platform/icscalendar.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stop_token>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QDateTime from(QDate(2026, 3, 5), QTime(0, 0), QTimeZone::utc());
    static const QDateTime to = from.addDays(1);
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        IcsCalendar::parse(text, from, to, QStringLiteral("fuzz.ics"), std::stop_token());
    } catch (const std::exception &) {
    }
    return 0;
}
