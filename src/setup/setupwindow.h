#pragma once

#include <QWidget>

class AccessPanel;
class QTimer;
class ScrollBody;
class Voice;
class VoiceSetup;

// The setup window: the setup panel at its own size, which the user cannot change. It
// grows with the panel at once, and shrinks back to it only once the window has been left
// alone for a moment, so that nothing jumps under the user's pointer. On a screen too short for it (a
// laptop at twice the scale) the window stops at the screen's height and the panel
// scrolls inside it.
class SetupWindow final : public QWidget
{
    Q_OBJECT

public:
    // Room kept for the window manager's title bar and frame until the window is shown
    // and they are known; then the real ones count.
    static constexpr int frameAllowance = 48;
    // How long the window is left alone before it shrinks to a smaller panel.
    static constexpr int settleDelay = 1500;

    SetupWindow(Voice &voice, VoiceSetup &setup);

    // Centres the window, its frame included, on its screen.
    void place();

    AccessPanel *panel() const { return m_panel; }
    ScrollBody *body() const { return m_body; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void settle();
    // The height the frame adds: the real one once known.
    int frame() const;

    // First: the window hears of its children as they are made.
    bool m_shrinking = false;
    // The window has been fitted and centred by its real frame since it was shown.
    bool m_framed = false;
    AccessPanel *m_panel;
    ScrollBody *m_body;
    QTimer *m_settle;
};
