// The title picker, offscreen: one window at a time, what each way out reports, the
// calendar states of the list and the cancellation of a read when the window closes.
#include "eventloop.h"
#include "fakehome.h"
#include "meetings/meetingform.h"
#include "meetings/meetingpicker.h"
#include "meetings/meetingrow.h"
#include "meetings/pickerwindow.h"
#include "platform/icscalendar.h"
#include "printing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QScrollArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <fstream>

using namespace Qt::StringLiterals;

namespace {

// Holds the read until it is cancelled, to show what the form does meanwhile.
class BlockingSource final : public CalendarSource
{
public:
    // Polls the stop token every 5 ms, for at most 2000 × 5 ms = 10 s, so a form that never
    // cancels makes the test fail instead of hanging it.
    std::optional<std::vector<CalendarEvent>> events(const QDateTime &, const QDateTime &,
                                                     std::stop_token stop) const override
    {
        started = true;
        for (int i = 0; i < 2000 && !stop.stop_requested(); ++i) {
            QThread::msleep(5);
        }
        // Stored before checkStop, so the test learns the outcome even if that call leaves this
        // method early.
        cancelled = stop.stop_requested();
        checkStop(stop);
        return std::vector<CalendarEvent>{};
    }

    // Mutable because events() is const, atomic because the test polls the flags while the read
    // may be running on another thread.
    mutable std::atomic<bool> started = false;
    mutable std::atomic<bool> cancelled = false;
};

// What a picker's callback reported. An empty value alone is ambiguous: with one call it means the
// default title was chosen, with no call it means the picker was left without a choice.
struct Choice
{
    int calls = 0;
    std::optional<QString> value;
};

// The picker's window and calendar source are reached through static functions and so outlive a
// test. TearDown resets both, while the temporary directory is new for each test.
class PickerTest : public ::testing::Test
{
protected:
    // Also called between the cases of a loop, so it has to work whether or not a window is still
    // open.
    void TearDown() override
    {
        if (PickerWindow *open = MeetingPicker::window()) {
            open->close();
        }
        // Objects given to deleteLater live until their DeferredDelete event is delivered. Sending
        // those events here destroys them now and not during a later case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MeetingPicker::setSource(std::make_shared<IcsCalendar>());
    }

    // The returned function keeps a reference, so the Choice must outlive the window that may
    // still call it.
    static std::function<void(std::optional<QString>)> recorder(Choice &choice)
    {
        return [&choice](std::optional<QString> value) {
            ++choice.calls;
            choice.value = std::move(value);
        };
    }
    // Null when no window is open. The helpers below use the result unchecked, so call them only
    // while the picker is showing.
    static MeetingForm *form()
    {
        PickerWindow *open = MeetingPicker::window();
        return open ? open->form() : nullptr;
    }
    // Searches by the exact label and returns null without a match. Tests also use this to tell
    // which label a button currently carries, such as "Show meetings" or "Refresh".
    static QPushButton *button(const QString &text)
    {
        for (QPushButton *candidate : form()->findChildren<QPushButton *>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }
    static QLineEdit *field() { return form()->findChild<QLineEdit *>(u"title"_s); }
    static QString shownMessage() { return form()->findChild<QLabel *>(u"message"_s)->text(); }
    // In list order: rows are created in that order.
    static std::vector<MeetingRow *> rows()
    {
        const auto found = form()->findChildren<MeetingRow *>();
        return {found.begin(), found.end()};
    }

    // A calendar file written now, with meetings around the present moment.
    QString calendarWith(const std::vector<std::tuple<std::string, qint64, qint64>> &events) const
    {
        // Offsets are seconds from the present, negative for the past. The time is taken and
        // written in UTC, so the machine's zone has no influence.
        const auto stamp = [](qint64 offset) {
            return QDateTime::currentDateTimeUtc().addSecs(offset).toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toStdString();
        };
        // The name is fixed: a second call in the same test overwrites the first calendar.
        const QString path = dir.filePath(u"calendar.ics"_s);
        std::ofstream out(path.toStdString());
        out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
        // Each event gets its own UID, as events sharing one would count as the same event in
        // iCalendar.
        int uid = 0;
        for (const auto &[title, start, end] : events) {
            out << "BEGIN:VEVENT\r\nUID:" << ++uid << "\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:" << title
                << "\r\nDTSTART:" << stamp(start) << "\r\nDTEND:" << stamp(end) << "\r\nEND:VEVENT\r\n";
        }
        out << "END:VCALENDAR\r\n";
        return path;
    }

    FakeHome home;
    QTemporaryDir dir;
};

TEST_F(PickerTest, OpensOneWindowAndKeepsItsFirstCallback)
{
    Choice first;
    Choice second;
    MeetingPicker::show(u"Roadmap"_s, recorder(first));
    PickerWindow *window = MeetingPicker::window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u"Next transcript"_s);
    EXPECT_EQ(form()->size(), QSize(468, 426));

    // With a window open, this call changes neither the title nor the callback: the click below
    // reports to the first recorder, and the second stays at 0 calls.
    MeetingPicker::show(u"Other"_s, recorder(second));
    EXPECT_EQ(MeetingPicker::window(), window);
    EXPECT_EQ(field()->text(), u"Roadmap"_s);

    button(u"Use title"_s)->click();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.value, u"Roadmap"_s);
    EXPECT_EQ(second.calls, 0);
    // The click closes the window synchronously; no event loop runs between it and this check.
    EXPECT_EQ(MeetingPicker::window(), nullptr);

    // The next opening builds a fresh form from the new title.
    MeetingPicker::show(std::nullopt, recorder(second));
    ASSERT_NE(MeetingPicker::window(), nullptr);
    EXPECT_EQ(field()->text(), QString());
}

TEST_F(PickerTest, ReportsEachWayOut)
{
    const struct
    {
        const char *what;
        QString typed;
        // Run only after the window is open, because each lambda looks up its widget at that
        // moment. Calling returnPressed() emits the signal without a key event, so the blank case
        // tests how the form itself answers it.
        std::function<void()> act;
        int calls;
        std::optional<QString> value;
    } cases[] = {
        {"use title cleans the field", u"  Design\nreview https://example.com/x "_s,
         [] { button(u"Use title"_s)->click(); }, 1, u"Design review"_s},
        {"return uses the title", u"Standup"_s, [] { field()->returnPressed(); }, 1, u"Standup"_s},
        {"default title", u"Standup"_s, [] { button(u"Use default title"_s)->click(); }, 1, std::nullopt},
        {"cancel", u"Standup"_s, [] { button(u"Cancel"_s)->click(); }, 0, std::nullopt},
        {"close button", u"Standup"_s, [] { MeetingPicker::window()->close(); }, 0, std::nullopt},
        {"return on a blank field does nothing", u"   "_s, [] { field()->returnPressed(); }, 0, std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        Choice choice;
        MeetingPicker::show(std::nullopt, recorder(choice));
        field()->setText(test.typed);
        test.act();
        EXPECT_EQ(choice.calls, test.calls);
        EXPECT_EQ(choice.value, test.value);
        // The window is checked only where a title was reported, since return on a blank field is
        // not meant to close it.
        if (test.calls > 0) {
            EXPECT_EQ(MeetingPicker::window(), nullptr);
        }
        // show() keeps a window that is already open, so without this the next case would act on
        // the old form and its callback. It runs while choice is still in scope, as the recorder
        // refers to it.
        TearDown();
    }
}

TEST_F(PickerTest, UseTitleNeedsACleanTitle)
{
    MeetingPicker::show(u"x"_s, {});
    const struct
    {
        QString text;
        bool enabled;
    } cases[] = {
        {u"   "_s, false}, {u" \t "_s, false}, {u"https://example.com/a"_s, false}, {u"Sync"_s, true}, {QString(), false}};
    // All cases share one form, so the button has to follow each change of text in both
    // directions: enabled for "Sync" and disabled again for the empty text after it.
    for (const auto &test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        field()->setText(test.text);
        EXPECT_EQ(button(u"Use title"_s)->isEnabled(), test.enabled);
        EXPECT_TRUE(button(u"Use default title"_s)->isEnabled());
    }
}

TEST_F(PickerTest, PickingASuggestionFillsTheFieldAndMarksItsRow)
{
    // Design review began 10 minutes ago and ends in 20, so it comes first and shows "Now".
    // Planning starts in two hours. Yesterday ended 86,000 seconds ago and is dropped, which
    // leaves two rows.
    MeetingPicker::setSource(std::make_shared<IcsCalendar>(QStringList{
        calendarWith({{"Planning", 7200, 10800}, {"Design review", -600, 1200}, {"Yesterday", -90000, -86000}})}));
    MeetingPicker::show(std::nullopt, {});
    EXPECT_EQ(shownMessage(), u"Only titles and times appear here. Your calendar stays on this Mac."_s);
    button(u"Show meetings"_s)->click();
    // The read finishes asynchronously; rows and labels are settled only once loading is over.
    ASSERT_TRUE(waitUntil([] { return !form()->loading(); }));

    const auto list = rows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->meeting().title, u"Design review"_s);
    EXPECT_EQ(list[0]->when(QDateTime::currentDateTimeUtc()), u"Now"_s);
    EXPECT_EQ(list[1]->meeting().title, u"Planning"_s);
    EXPECT_NE(list[1]->when(QDateTime::currentDateTimeUtc()), u"Now"_s);
    EXPECT_NE(button(u"Refresh"_s), nullptr);

    list[1]->click();
    EXPECT_EQ(field()->text(), u"Planning"_s);
    EXPECT_TRUE(list[1]->marked());
    EXPECT_FALSE(list[0]->marked());
    // Picking a row only fills the field; the title still has to be confirmed.
    EXPECT_NE(MeetingPicker::window(), nullptr);

    // Appends at the end without selecting, giving "Plannings". The text no longer matches the
    // picked meeting, so its row loses the mark.
    field()->end(false);
    field()->insert(u"s"_s);
    EXPECT_FALSE(list[1]->marked());
}

// Three meetings fit without a scroll bar, and the keyboard goes from row to row, never to
// the list area itself; the buttons' labels and the field's text keep off their borders.
TEST_F(PickerTest, AShortListHasNoScrollBarAndTheControlsTheirPadding)
{
    MeetingPicker::setSource(std::make_shared<IcsCalendar>(QStringList{
        calendarWith({{"Planning", 7200, 10800}, {"Design review", -600, 1200}, {"Retro", 3600, 5400}})}));
    MeetingPicker::show(std::nullopt, {});
    form()->window()->show();
    button(u"Show meetings"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !form()->loading(); }));
    ASSERT_EQ(rows().size(), 3u);
    // Layout and scroll bar changes arrive through posted events, so they are processed before
    // geometry and visibility are checked.
    QCoreApplication::processEvents();
    auto *list = form()->findChild<QScrollArea *>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);

    for (QPushButton *each : form()->findChildren<QPushButton *>()) {
        SCOPED_TRACE(each->text().toStdString());
        // At least 12 pixels on each side of the label: one 80 pixels wide needs a button of 104
        // or more.
        EXPECT_GE(each->width() - each->fontMetrics().horizontalAdvance(each->text()), 2 * 12);
    }
    EXPECT_GE(field()->textMargins().left(), 6);
    EXPECT_GE(field()->textMargins().top(), 3);
}

TEST_F(PickerTest, ListAreaTellsWhyNothingIsListed)
{
    // Written once before the loop; TearDown leaves the directory alone, so the file is still
    // there for its case.
    const QString empty = calendarWith({});
    // Three reasons for an empty list, each with its own message: no locations given, a readable
    // file without events, and a path that does not exist.
    const struct
    {
        const char *what;
        QStringList locations;
        QString message;
    } cases[] = {
        {"no calendar", {}, u"Allow calendar access in System Settings → Privacy & Security → Calendars, or type a title above."_s},
        {"nothing coming up", {empty}, u"No current or upcoming meetings in the next 24 hours."_s},
        {"unreadable calendar", {dir.filePath(u"missing"_s)}, u"Calendar unavailable. Try again or type a title above."_s},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        MeetingPicker::setSource(std::make_shared<IcsCalendar>(test.locations));
        MeetingPicker::show(std::nullopt, {});
        button(u"Show meetings"_s)->click();
        ASSERT_TRUE(waitUntil([] { return !form()->loading(); }));
        EXPECT_EQ(shownMessage(), test.message);
        EXPECT_TRUE(form()->findChild<QLabel *>(u"message"_s)->isVisible());
        // The label has not turned into "Refresh", as it does after meetings were listed, and the
        // button can be used to try again.
        ASSERT_NE(button(u"Show meetings"_s), nullptr);
        EXPECT_TRUE(button(u"Show meetings"_s)->isEnabled());
        TearDown();
    }
}

TEST_F(PickerTest, NamesTheCalendarThatCouldNotBeReadBesideTheOthers)
{
    const QString good = calendarWith({{"Planning", 600, 1200}});
    const QString missing = dir.filePath(u"missing.ics"_s);
    // One failing file must not cost the meetings of the other: the list is filled and the note
    // names the missing path with its reason.
    MeetingPicker::setSource(std::make_shared<IcsCalendar>(QStringList{good, missing}));
    MeetingPicker::show(std::nullopt, {});
    auto *note = form()->findChild<QLabel *>(u"unreadable"_s);
    ASSERT_NE(note, nullptr);
    // Hidden until a read has actually failed.
    EXPECT_FALSE(note->isVisible());
    button(u"Show meetings"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !form()->loading(); }));
    ASSERT_EQ(form()->meetings().size(), 1u);
    EXPECT_EQ(form()->meetings().front().title, u"Planning"_s);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), u"“"_s + missing + u"” could not be read: No such file or directory."_s);
}

TEST_F(PickerTest, ClosingCancelsTheReadInFlight)
{
    // The test keeps its own reference, so the flags stay readable after the window is gone.
    auto source = std::make_shared<BlockingSource>();
    MeetingPicker::setSource(source);
    Choice choice;
    MeetingPicker::show(std::nullopt, recorder(choice));
    button(u"Show meetings"_s)->click();
    // Closing before the read has begun would leave nothing to cancel, so wait until the source is
    // really inside events().
    ASSERT_TRUE(waitUntil([&] { return source->started.load(); }));
    EXPECT_TRUE(form()->loading());
    EXPECT_FALSE(button(u"Show meetings"_s)->isEnabled());
    EXPECT_TRUE(form()->findChild<QWidget *>(u"loading"_s)->isVisible());
    // A second request while one runs is refused.
    form()->showMeetings();

    MeetingPicker::window()->close();
    EXPECT_EQ(MeetingPicker::window(), nullptr);
    // Five seconds is less than the ten after which the source gives up by itself, and giving up
    // stores false, so only a real stop request can satisfy this.
    EXPECT_TRUE(waitUntil([&] { return source->cancelled.load(); }, std::chrono::seconds(5)));
    // Let the cancelled read report back; nothing reaches the caller.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The condition never holds, which makes this a plain wait of 50 ms.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(choice.calls, 0);
}

TEST(MeetingPickerCheck, Passes)
{
    EXPECT_TRUE(MeetingPicker::selfCheck());
}

} // namespace
