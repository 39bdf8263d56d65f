#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CalendarSource;
class PickerWindow;

// The "Next transcript" window: the user types or picks the title of the next live
// transcript. At most one such window exists.
namespace MeetingPicker {

// Opens the picker with the title chosen so far. `onSelect` receives the choice: a
// cleaned title, or no title for the default one; closing without a choice reports
// nothing. While a picker is open this only brings it forward, and the new title and
// callback are not used. Main thread.
void show(const std::optional<QString> &title, std::function<void(std::optional<QString>)> onSelect);

// The open picker window, if any.
PickerWindow *window();
// Called by the window as it closes, so that the next show() builds a fresh one.
void release(PickerWindow *closing);

// The calendars that pickers opened from now on read; the user's own by default.
void setSource(std::shared_ptr<const CalendarSource> source);

// The suggestion and title-cleaning rules on built-in samples; true when all hold.
bool selfCheck();

} // namespace MeetingPicker
