// The panel's body fits what it shows: every control and the message lie inside the
// viewport without scrolling, on a screen with room for them, at any scale.
#include "fakepermissions.h"
#include "shellfixture.h"
#include "shell/messageline.h"
#include "shell/panel.h"
#include "shell/settingsview.h"
#include "ui/scrollbody.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>

#include <functional>

namespace {

const QString longTitle = QStringLiteral("Quarterly planning with the design, research and support teams, part two");
const QString twoLines = QStringLiteral("Audio capture stopped. Check input access and the sound server, then start again.");
const QString longError =
    QStringLiteral("Tovask could not reach the service: /home/user/.local/bin/tovask exited with status 1 after "
                   "printing an error that goes on for a while and names a file that does not exist.");

// Every shown button and text of the body that lies outside its viewport.
QStringList outside(const ScrollBody &body)
{
    // An entry reads as name, y and height in viewport coordinates. In a viewport 320 high, a
    // button at y 300 that is 40 high ends at 340 and is listed as its name followed by " at
    // 300+40". A widget that leaves the viewport sideways is listed too, though the text gives no
    // x. An empty list means nothing sticks out.
    QStringList found;
    const QRect viewport = body.viewport()->rect();
    for (const QWidget *widget : body.widget()->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the widget would show if the body's content did, so a control
        // hidden by the state is skipped instead of being reported at a stale place. Plain
        // containers are skipped as well; the recursive search reaches their children anyway.
        if (!widget->isVisibleTo(body.widget()) || (!qobject_cast<const QAbstractButton *>(widget) &&
                                                    !qobject_cast<const QLabel *>(widget))) {
            continue;
        }
        const QRect area(widget->mapTo(body.viewport(), QPoint(0, 0)), widget->size());
        if (!viewport.contains(area)) {
            found << widget->objectName() + QStringLiteral(" at ") + QString::number(area.y()) +
                         QStringLiteral("+") + QString::number(area.height());
        }
    }
    return found;
}

} // namespace

class PanelFitTest : public ShellTest
{
protected:
    // Panels are locals of a test or loop body and go before the fixture's members do, so the
    // permissions handed to them outlive them.
    FakePermissions permissions;
};

struct FitState
{
    const char *name;
    bool settings;
    // Runs on a fresh controller before the panel is built, so the first layout already has to
    // cope with the state.
    std::function<void(Voice &)> arrange;
};

TEST_F(PanelFitTest, EveryStateShowsAllItsControlsWithoutScrolling)
{
    const FitState states[] = {
        {"Both with a title", false,
         [](Voice &v) {
             v.setSource(Source::both);
             v.setNextTitle(longTitle);
         }},
        {"Both with a title and a two-line message", false,
         [](Voice &v) {
             v.setSource(Source::both);
             v.setNextTitle(longTitle);
             v.setMessage(twoLines);
         }},
        {"a long service error", false,
         [](Voice &v) {
             v.setStatus(QStringLiteral("Check connection"));
             v.setMessage(longError);
         }},
        {"a live session with a message", false,
         [](Voice &v) {
             v.setActive(QStringLiteral("s1"));
             v.setMessage(twoLines);
         }},
        {"settings with every switch", true, [](Voice &v) { v.setEnabled(true); }},
        {"settings with a one-line message", true,
         [](Voice &v) {
             v.setEnabled(true);
             v.setMessage(QStringLiteral("Last dictation copied"));
         }},
        {"settings with a long error", true,
         [](Voice &v) {
             v.setEnabled(true);
             v.setMessage(longError);
         }},
    };
    for (const FitState &state : states) {
        SCOPED_TRACE(state.name);
        // The previous round's panel was destroyed at the end of its loop body, so it no longer
        // refers to the controller replaced here.
        voice = std::make_unique<Voice>();
        state.arrange(*voice);
        // The limit of a 1080-pixel screen with a panel of 30.
        Panel panel(*voice, 1050 - 128, state.settings, permissions);
        panel.show();
        // Pending layout and resize events have to run first; sizes read before them could belong
        // to an earlier layout.
        QCoreApplication::processEvents();
        auto *body = child<ScrollBody>(panel, "body");
        EXPECT_FALSE(body->bar()->isVisible());
        // A maximum of 0 means there is no distance to scroll, which a hidden bar alone would not
        // prove.
        EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(outside(*body).isEmpty()) << outside(*body).join(QStringLiteral(", ")).toStdString();
        if (!voice->message().isEmpty()) {
            const auto *line = child<MessageLine>(panel, "message");
            // Whole lines, nothing cut at the bottom.
            EXPECT_GE(line->height(), line->lines() * line->fontMetrics().lineSpacing());
            // Taking out the inserted break marks must give the message back unchanged, so a text
            // cut short to fit fails here.
            EXPECT_EQ(line->text().remove(MessageLine::wordBreak), voice->message());
        }
    }
}

// The same panel changes as the controller does: the body grows for a message and
// shrinks back once it is gone, and the bar never stays behind.
TEST_F(PanelFitTest, BodyFollowsTheMessageAndTheBarGoesWithIt)
{
    voice->setEnabled(true);
    Panel panel(*voice, 1050 - 128, true, permissions);
    panel.show();
    QCoreApplication::processEvents();
    const QSize fitted = panel.size();
    auto *body = child<ScrollBody>(panel, "body");
    int resizes = 0;
    QObject::connect(&panel, &Panel::resized, &panel, [&resizes] { ++resizes; });

    voice->setMessage(longError);
    QCoreApplication::processEvents();
    EXPECT_GT(panel.height(), fitted.height());
    // Growing may take more than one layout pass, so the signal is required at least once and not
    // exactly once.
    EXPECT_GE(resizes, 1);
    EXPECT_FALSE(body->bar()->isVisible());
    EXPECT_TRUE(outside(*body).isEmpty()) << outside(*body).join(QStringLiteral(", ")).toStdString();

    voice->setMessage(QString());
    // The fitted size was measured in the settings view under a limit of 922, so the same limit
    // and view are set again before the sizes are compared.
    panel.reset(1050 - 128);
    panel.setSettings(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.size(), fitted);
    EXPECT_FALSE(body->bar()->isVisible());
}

// A screen too short for the content still scrolls, inside the limit.
TEST_F(PanelFitTest, ShortScreenScrollsInsideTheLimit)
{
    voice->setMessage(longError);
    Panel panel(*voice, 200, false, permissions);
    panel.show();
    QCoreApplication::processEvents();
    auto *body = child<ScrollBody>(panel, "body");
    // Equality, not an upper bound: the body uses the whole limit of 200 before it starts to
    // scroll.
    EXPECT_EQ(body->height(), 200);
    EXPECT_TRUE(body->bar()->isVisible());
}

TEST_F(PanelFitTest, StartButtonStaysWhereItIsForEverySource)
{
    Panel panel(*voice, 1050 - 128, false, permissions);
    panel.show();
    QCoreApplication::processEvents();
    const QWidget *primary = child<QWidget>(panel, "primary");
    QList<int> places;
    for (const Source source : allSources) {
        voice->setSource(source);
        QCoreApplication::processEvents();
        places << primary->mapTo(&panel, QPoint(0, 0)).y();
    }
    // Counts the places equal to the first. With 210, 210, 210 that is 3 of 3; with 210, 210, 236
    // it is 2 of 3 and fails. first() needs a non-empty list, so allSources must hold at least one
    // source.
    EXPECT_EQ(places.count(places.first()), places.size()) << places.first() << " " << places.last();
}

// A window the desktop places itself cannot be moved up as it grows: opening the
// settings view keeps its size.
TEST_F(PanelFitTest, SteadyPanelKeepsItsSizeAcrossTheViews)
{
    Panel panel(*voice, 1050 - 128, false, permissions);
    // Set before the panel is first shown, so the size recorded below is already that of a steady
    // panel.
    panel.setSteady(true);
    panel.show();
    QCoreApplication::processEvents();
    const QSize controls = panel.size();
    panel.setSettings(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.size(), controls);
    auto *body = child<ScrollBody>(panel, "body");
    // With the size held, the settings have to fit into the room that the controls view was given.
    EXPECT_TRUE(outside(*body).isEmpty()) << outside(*body).join(QStringLiteral(", ")).toStdString();
}
