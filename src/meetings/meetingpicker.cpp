/*
 * Keeps at most one picker window open and connects its form to the caller. show() either brings
 * forward the window held by current() or builds one; the form's two callbacks close it, and
 * release() clears current() so that the next show() starts afresh. The window pointer and the
 * calendar source are function-local statics, built on first use and accessed without a lock.
 */
#include "meetingpicker.h"

#include "meetings/meeting.h"
#include "meetings/meetingform.h"
#include "meetings/pickerwindow.h"
#include "platform/icscalendar.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace MeetingPicker {

namespace {

QPointer<PickerWindow> &current()
{
    static QPointer<PickerWindow> window;
    return window;
}

std::shared_ptr<const CalendarSource> &source()
{
    static std::shared_ptr<const CalendarSource> calendars = std::make_shared<IcsCalendar>();
    return calendars;
}

void bringForward(PickerWindow *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void show(const std::optional<QString> &title, std::function<void(std::optional<QString>)> onSelect)
{
    if (PickerWindow *open = current()) {
        bringForward(open);
        return;
    }
    auto *window = new PickerWindow;
    const QPointer<PickerWindow> guard(window);
    // The choice is reported before the window is closed, and an empty onSelect is allowed. The
    // guard turns null once the window is destroyed.
    auto save = [guard, onSelect = std::move(onSelect)](std::optional<QString> value) {
        if (onSelect) {
            onSelect(std::move(value));
        }
        if (guard) {
            guard->close();
        }
    };
    auto cancel = [guard] {
        if (guard) {
            guard->close();
        }
    };
    window->setForm(new MeetingForm(title.value_or(QString()), source(), std::move(save), std::move(cancel), window));
    current() = window;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(MeetingForm::width / 2, MeetingForm::height / 2));
    }
    bringForward(window);
}

PickerWindow *window()
{
    return current();
}

// Compares first, so that a window closing late cannot clear the pointer to a newer one.
void release(PickerWindow *closing)
{
    if (current() == closing) {
        current() = nullptr;
    }
}

// A form that is already open keeps the source it was given.
void setSource(std::shared_ptr<const CalendarSource> calendars)
{
    source() = std::move(calendars);
}

bool selfCheck()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    const auto at = [&now](qint64 seconds) { return now.addSecs(seconds); };
    const auto meeting = [](const QString &title, const QDateTime &start, const QDateTime &end) {
        return Meeting{Meeting::name(title), start, end};
    };
    // Past ends exactly at now and Later starts exactly 86400 seconds on, so both bounds are
    // checked to be exclusive. The link alone cleans to an empty title, the second Planning is a
    // duplicate, and Design review, begun 5 seconds ago, comes before Now, begun 80 seconds ago.
    const std::vector<Meeting> meetings = {
        meeting(QStringLiteral("Planning"), at(60), at(120)),
        meeting(QStringLiteral("Past"), at(-60), now),
        meeting(QStringLiteral("  Design\nreview https://example.com/notes/q3 "), at(-5), at(600)),
        meeting(QStringLiteral("Planning"), at(60), at(120)),
        meeting(QStringLiteral("Now"), at(-80), at(5)),
        meeting(QStringLiteral("Later"), at(86400), at(86500)),
        meeting(QStringLiteral("https://example.com/join"), at(5), at(60)),
    };
    QStringList titles;
    for (const Meeting &suggestion : Meeting::suggestions(meetings, now)) {
        titles << suggestion.title;
    }
    const bool ordered =
        titles == QStringList{QStringLiteral("Design review"), QStringLiteral("Now"), QStringLiteral("Planning")};
    const bool blank = Meeting::name(QStringLiteral("  \t\n")).isEmpty();
    const bool cut = Meeting::name(QString(300, u'a')).size() == 240;
    return ordered && blank && cut;
}

} // namespace MeetingPicker
