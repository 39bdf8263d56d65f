#pragma once

#include <QWidget>

class AccessPanel;
class ScrollBody;
class Voice;
class VoiceSetup;

// The setup window: the setup panel at its own size, which the user cannot change. It
// grows with the panel but never shrinks while open. On a screen too short for it (a
// laptop at twice the scale) the window stops at the screen's height and the panel
// scrolls inside it.
class SetupWindow final : public QWidget
{
    Q_OBJECT

public:
    // Room kept for the window manager's title bar and frame, which are not known before
    // the window is first shown.
    static constexpr int frameAllowance = 48;

    SetupWindow(Voice &voice, VoiceSetup &setup);

    // Centres the window, its frame included, on its screen.
    void place();

    AccessPanel *panel() const { return m_panel; }
    ScrollBody *body() const { return m_body; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    AccessPanel *m_panel;
    ScrollBody *m_body;
};
