/*
 * Sends key presses to a shown, active window and checks what they do: close it, press a button,
 * or move the ring around the focused control. Apart from the scrolling test, which builds its own
 * widget, the tests share a fixture that installs the keys, waits for activation and then focuses
 * the line edit. Its click counters tell which button was pressed. Key results are checked right
 * after the key click, while changes of the ring are mostly waited for.
 */
#include "eventloop.h"
#include "ui/focusring.h"
#include "ui/windowkeys.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with a line edit and two buttons, the second one the default, shown and active.
struct Window
{
    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        edit = new QLineEdit(&widget);
        first = new QPushButton(QStringLiteral("First"), &widget);
        second = new QPushButton(QStringLiteral("Second"), &widget);
        second->setDefault(true);
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(first), static_cast<QWidget *>(second)}) {
            layout->addWidget(w);
        }
        // The lambdas hold this, so the fixture has to stay where it was built; its QWidget member
        // already rules out copies.
        QObject::connect(first, &QPushButton::clicked, &widget, [this] { ++firstClicks; });
        QObject::connect(second, &QPushButton::clicked, &widget, [this] { ++secondClicks; });
        WindowKeys::install(&widget);
        widget.show();
        widget.activateWindow();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return widget.isActiveWindow(); }));
        edit->setFocus();
    }
    FocusRing *ring() const { return widget.findChild<FocusRing *>(); }

    QWidget widget;
    QLineEdit *edit = nullptr;
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    int firstClicks = 0;
    int secondClicks = 0;
};

TEST(WindowKeysTest, EscapeAndCtrlWCloseTheWindow)
{
    // A window is built for each key, since the first key closes the one it is sent to.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        SCOPED_TRACE(key);
        Window window;
        QTest::keyClick(window.edit, key, modifiers);
        EXPECT_FALSE(window.widget.isVisible());
    }
}

TEST(WindowKeysTest, AControlThatAnswersEscapeKeepsIt)
{
    // As a sheet's Cancel does: its own shortcut runs, the window stays.
    Window window;
    int cancelled = 0;
    auto *cancel = new QShortcut(QKeySequence(Qt::Key_Escape), window.edit);
    // Limits the shortcut to the edit and its children, so it competes for Escape just while the
    // focus is there.
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(cancel, &QShortcut::activated, window.edit, [&] { ++cancelled; });
    QTest::keyClick(window.edit, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(window.widget.isVisible());
}

TEST(WindowKeysTest, ReturnPressesTheFocusedButtonElseTheDefaultOne)
{
    Window window;
    window.first->setFocus();
    QTest::keyClick(window.first, Qt::Key_Return);
    EXPECT_EQ(window.firstClicks, 1);
    EXPECT_EQ(window.secondClicks, 0);

    window.edit->setFocus();
    // The keypad's Enter is a key of its own in Qt, so it is tried here in place of Return.
    QTest::keyClick(window.edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(window.secondClicks, 1);

    // With the default button disabled Return presses nothing: both counts stay at 1 and the
    // window stays open.
    window.second->setEnabled(false);
    QTest::keyClick(window.edit, Qt::Key_Return);
    EXPECT_EQ(window.secondClicks, 1);
    EXPECT_EQ(window.firstClicks, 1);
    EXPECT_TRUE(window.widget.isVisible());
}

TEST(FocusRingTest, FollowsTheFocusedControlAndLeavesTheWindowAlone)
{
    Window window;
    FocusRing *ring = window.ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->focusPolicy(), Qt::NoFocus);
    ASSERT_TRUE(waitUntil([&] { return ring->isVisible(); }));
    EXPECT_EQ(ring->target(), window.edit);
    // The ring must cover the control but not the control grown by 4 pixels on all sides. A margin
    // of 3 all round passes, a margin of 4 fails.
    const auto around = [&](QWidget *control) {
        const QRect onWindow(control->mapTo(&window.widget, QPoint()), control->size());
        return ring->geometry().contains(onWindow) && !ring->geometry().contains(onWindow.adjusted(-4, -4, 4, 4));
    };
    EXPECT_TRUE(around(window.edit));

    QTest::keyClick(window.edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.first);
    EXPECT_TRUE(waitUntil([&] { return around(window.first); }));

    // Moving the control moves the ring with it.
    window.first->move(window.first->pos() + QPoint(0, 5));
    EXPECT_TRUE(waitUntil([&] { return around(window.first); }));

    // The window itself holding the focus shows no ring.
    window.widget.setFocusPolicy(Qt::ClickFocus);
    window.widget.setFocus();
    EXPECT_TRUE(waitUntil([&] { return !ring->isVisible(); }));
}

TEST(FocusRingTest, StaysInsideTheShownPartOfAScrolledControl)
{
    QWidget widget;
    auto *layout = new QVBoxLayout(&widget);
    auto *scroll = new QScrollArea(&widget);
    scroll->setFixedSize(200, 100);
    auto *content = new QWidget;
    content->setFixedSize(180, 400);
    auto *button = new QPushButton(QStringLiteral("Tall"), content);
    button->setGeometry(10, 80, 150, 60); // half of it below the visible part
    scroll->setWidget(content);
    layout->addWidget(scroll);
    WindowKeys::install(&widget);
    widget.show();
    widget.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return widget.isActiveWindow(); }));
    button->setFocus();
    auto *ring = widget.findChild<FocusRing *>();
    ASSERT_TRUE(waitUntil([&] { return ring->isVisible(); }));
    const QRect viewport(scroll->viewport()->mapTo(&widget, QPoint()), scroll->viewport()->size());
    // With the content unscrolled the button ends at row 139 of it, far below the 100 pixel scroll
    // area, so a ring around the whole button would break this bound.
    EXPECT_LE(ring->geometry().bottom(), viewport.bottom() + 3);
}

} // namespace
