#pragma once

#include "platform/calendarsource.h"

#include <QString>
#include <QStringList>

#include <optional>

// The user's iCalendar files, read with libical: Evolution's local calendars
// ($XDG_DATA_HOME/evolution/calendar/*/calendar.ics), the folders khal and vdirsyncer
// are configured with, and the folders (or single .ics files) listed under the
// "calendarFolders" setting. A folder holds .ics files directly or in its immediate
// subfolders (one per collection, as vdirsyncer lays them out).
class IcsCalendar final : public CalendarSource
{
public:
    // The user's own calendars, looked up again at every read.
    IcsCalendar();
    // Exactly these files and folders.
    explicit IcsCalendar(QStringList locations);

    // The events of the calendars that could be read; throws the first failure when
    // none could.
    std::optional<std::vector<CalendarEvent>> events(const QDateTime &from, const QDateTime &to,
                                                     std::stop_token stop) const override;
    std::optional<Reading> read(const QDateTime &from, const QDateTime &to, std::stop_token stop) const override;

    // The settings key (organisation and application "Tovask") with extra calendar
    // locations: a list of paths, "~/" standing for the home folder.
    static QString foldersKey();
    // Where the user's calendars are. Locations other programs are configured with count
    // only when they exist; those of the setting always count, so that a wrong one is
    // reported instead of silently ignored.
    static QStringList standardLocations();

    // The occurrences in one iCalendar text that overlap [from, to), at most
    // mostPerEvent of each event; throws when the text is not iCalendar, and the
    // cancellation error soon after `stop` is requested. `origin` names the text in errors.
    static std::vector<CalendarEvent> parse(const QByteArray &text, const QDateTime &from, const QDateTime &to,
                                            const QString &origin, const std::stop_token &stop);

private:
    std::optional<QStringList> m_locations;
};
