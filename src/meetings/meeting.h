#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <vector>

class CalendarSource;

// A calendar meeting offered as the title of the next transcript: its cleaned title
// and its times. Only these three things ever leave the calendar.
struct Meeting
{
    QString title;
    QDateTime start;
    QDateTime end;

    bool operator==(const Meeting &) const = default;

    // The meetings of `source` going on at `now` or starting within the next 24 hours,
    // as suggestions. No list when the user has no calendar. Throws when no calendar
    // can be read, and the cancellation error when `stop` is requested before or after
    // the calendars are looked up. The calendars that could not be read while others
    // could go to `unreadable`, each as a sentence for the user.
    static std::optional<std::vector<Meeting>> load(const CalendarSource &source, const std::stop_token &stop,
                                                    const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                                    QStringList *unreadable = nullptr);

    // At most 12 meetings in display order: those in progress, the most recently started
    // first, then those still to come, the soonest first. Untitled, empty, ended and
    // later meetings and duplicates are left out.
    static std::vector<Meeting> suggestions(std::vector<Meeting> meetings, const QDateTime &now);

    // `title` without control characters and links, white space collapsed, at most 240
    // Unicode scalar values; possibly empty.
    static QString name(const QString &title);
};

size_t qHash(const Meeting &meeting, size_t seed = 0) noexcept;
