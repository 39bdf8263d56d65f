/*
 * Checks how a Recipient is captured from the desktop and how it later reports changes, using an
 * in-memory FakeAccessibility. Both tests walk a table whose cases start with the editor in front
 * and its field focused, then apply one change to the fake. The first test makes the change before
 * capture and checks whether a recipient results; the second captures first, makes the change and
 * compares unchanged(). Test and recipient are given the same shared fake, which is how a later
 * change can reach the recipient.
 */
#include "fakeaccessibility.h"
#include "insertion/recipient.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

const Accessibility::Application editor{":1.20", 4242};
const Accessibility::Application terminal{":1.30", 4343};
// The bus name is made up; only the process id ties this entry to the running test.
const Accessibility::Application self{":1.40", static_cast<std::int64_t>(::getpid())};
const Accessibility::Element field{":1.20", "/org/a11y/atspi/accessible/7"};
// Differs from field in the path alone, so comparing bus names would miss a move between the two.
const Accessibility::Element otherField{":1.20", "/org/a11y/atspi/accessible/8"};

struct Capture
{
    const char *name;
    std::function<void(FakeAccessibility &)> change; // applied to: editor in front, field focused
    bool captured;
};

TEST(RecipientTest, CapturesOnlyAnotherActiveApplicationsFocus)
{
    const std::vector<Capture> cases = {
        {"editor with a focused field", [](FakeAccessibility &) {}, true},
        {"own application in front", [](FakeAccessibility &a) { a.show(self, {":1.40", "/x"}); }, false},
        {"nothing in front", [](FakeAccessibility &a) { a.front.reset(); }, false},
        {"accessibility off", [](FakeAccessibility &a) { a.on = false; }, false},
        {"left the bus", [](FakeAccessibility &a) { a.gone[editor.bus] = true; }, false},
        {"no active window", [](FakeAccessibility &a) { a.inactive[editor.bus] = true; }, false},
        {"no focused element", [](FakeAccessibility &a) { a.focus.clear(); }, false},
    };
    for (const Capture &c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = std::make_shared<FakeAccessibility>();
        desktop->show(editor, field);
        c.change(*desktop);
        const auto recipient = Recipient::capture(desktop);
        ASSERT_EQ(recipient.has_value(), c.captured);
        // Refused cases leave the optional empty, and dereferencing it would be undefined.
        if (recipient) {
            EXPECT_EQ(recipient->app(), editor);
            EXPECT_EQ(recipient->element(), field);
            EXPECT_TRUE(recipient->unchanged());
        }
    }
}

TEST(RecipientTest, NoticesWhenTheFocusMoved)
{
    struct Move
    {
        const char *name;
        std::function<void(FakeAccessibility &)> change; // after capture
        bool unchanged;
    };
    // The new process case keeps the bus name and swaps process id 4242 for 1, so an equal bus
    // name is not enough.
    const std::vector<Move> cases = {
        {"another field of the same application", [](FakeAccessibility &a) { a.focus[editor.bus] = otherField; },
         false},
        {"another application in front", [](FakeAccessibility &a) { a.show(terminal, {":1.30", "/t"}); }, false},
        {"to another application and back",
         [](FakeAccessibility &a) {
             // The expected result is true because the state at the time of the call counts, not
             // the moves in between.
             a.show(terminal, {":1.30", "/t"});
             a.show(editor, field);
         },
         true},
        {"own popover in front", [](FakeAccessibility &a) { a.show(self, {":1.40", "/p"}); }, false},
        {"same bus name, new process", [](FakeAccessibility &a) { a.front = Accessibility::Application{editor.bus, 1}; },
         false},
        {"window no longer active", [](FakeAccessibility &a) { a.inactive[editor.bus] = true; }, false},
        {"focus lost", [](FakeAccessibility &a) { a.focus.erase(editor.bus); }, false},
        {"application quit", [](FakeAccessibility &a) { a.gone[editor.bus] = true; }, false},
        {"accessibility switched off", [](FakeAccessibility &a) { a.on = false; }, false},
    };
    for (const Move &c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = std::make_shared<FakeAccessibility>();
        desktop->show(editor, field);
        const auto recipient = Recipient::capture(desktop);
        // A fatal assertion, since the lines below dereference the optional.
        ASSERT_TRUE(recipient.has_value());
        c.change(*desktop);
        EXPECT_EQ(recipient->unchanged(), c.unchanged);
    }
}

} // namespace
