#pragma once

#include "platform/permissions.h"

#include <QPointer>
#include <QWidget>

#include <array>

class LiveClock;
class MessageLine;
class MinimizeButton;
class QLabel;
class ScrollBody;
class SettingsView;
class ShellButton;
class Spinner;
class StatusRow;
class Voice;

// The card inside the popover: a header, a body area holding either the transcription
// controls or the settings view, and the controller's message. The body is as tall as
// its view usually is, grows when its content needs more, and scrolls only past the
// screen's limit. It keeps
// no state but which of the two is open; everything else is read from the controller
// whenever it changes.
class Panel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int width = 342;
    static constexpr int padding = 19;
    static constexpr int headerHeight = 28;

    Panel(Voice &voice, double bodyHeightLimit = 600, bool settings = false,
          Permissions &permissions = Permissions::system(), QWidget *parent = nullptr);
    ~Panel() override;

    bool settings() const { return m_settings; }
    double bodyHeightLimit() const { return m_bodyHeightLimit; }
    // Opening also reloads the microphone list.
    void setSettings(bool open);
    SettingsView *settingsView() const { return m_settingsView; }
    // Brings a panel kept from an earlier opening back to what a new one with this body
    // height limit shows: settings closed, body scrolled to the top, no control focused.
    // Building the panel anew on every opening costs more than the opening itself.
    void reset(double bodyHeightLimit);
    // A window the desktop places itself (Wayland) cannot be moved back into the screen
    // as it grows: such a panel is as tall as the settings view in both views.
    void setSteady(bool steady);

Q_SIGNALS:
    // The panel changed its size (the settings view has a taller body).
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildControls();
    void sync();
    void redraw(const Voice &voice);
    int bodyHeight() const;
    // Fits the body to its content; true when the panel's size changed.
    bool applySize();
    void dismiss();
    void focusMoved(QWidget *old, QWidget *now);
    void restoreFocus();
    void focusFirst(QWidget *view);

    Voice &m_voice;
    double m_bodyHeightLimit;
    bool m_settings;
    bool m_steady = false;

    // The control that lost the keyboard as it was disabled, and where the focus went then.
    QPointer<QWidget> m_parked;
    QPointer<QWidget> m_parkedFor;

    Spinner *m_spinner = nullptr;
    ShellButton *m_settingsButton = nullptr;
    MinimizeButton *m_minimize = nullptr;
    ScrollBody *m_body = nullptr;
    QWidget *m_controls = nullptr;
    SettingsView *m_settingsView = nullptr;
    MessageLine *m_message = nullptr;

    StatusRow *m_status = nullptr;
    QLabel *m_paused = nullptr;
    LiveClock *m_clock = nullptr;
    std::array<ShellButton *, 3> m_sources{};
    QLabel *m_note = nullptr;
    QWidget *m_titleRow = nullptr;
    ShellButton *m_title = nullptr;
    ShellButton *m_clearTitle = nullptr;
    QWidget *m_actionRow = nullptr;
    ShellButton *m_pause = nullptr;
    ShellButton *m_primary = nullptr;
    QWidget *m_bottomRow = nullptr;
    ShellButton *m_workspace = nullptr;
    ShellButton *m_openFile = nullptr;
};
