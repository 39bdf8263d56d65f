// The tray popover's paints on a real X display under a window manager, where the window
// is drawn as it is mapped and takes the keyboard only afterwards.
#include "shellfixture.h"
#include "shell/menu.h"
#include "shell/popover.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

namespace {

// Counts the paints the popover window receives; each one paints all of it.
class Paints final : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

TEST_F(ShellTest, EachOpeningPaintsThePopoverOnceThoughItTakesTheKeyboardAfterwards)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    Menu tray(true);
    tray.launch({QStringLiteral("Tovask")});
    ASSERT_TRUE(waitUntil([&tray] { return !tray.voice().polling() && tray.popover().panel() != nullptr; }));
    QTest::qWait(200);
    Paints paints;
    tray.popover().installEventFilter(&paints);
    for (int opening = 0; opening < 2; ++opening) {
        paints.count = 0;
        tray.show();
        ASSERT_TRUE(waitUntil([&tray] { return tray.popover().isActiveWindow(); })) << "opening " << opening;
        QTest::qWait(200);
        EXPECT_EQ(paints.count, 1) << "opening " << opening;
        tray.close();
        // Until the toolkit has let go of the keyboard, which it does a moment after the
        // server moved it: a window shown again before that is not activated anew.
        ASSERT_TRUE(waitUntil([&tray] { return !tray.shown() && QGuiApplication::focusWindow() == nullptr; }));
    }
}
