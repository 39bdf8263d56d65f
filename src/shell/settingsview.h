#pragma once

#include "controller/input.h"
#include "platform/permissions.h"

#include <QList>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QLabel;
class QMenu;
class ShellButton;
class ShellSwitch;
class Voice;

// The panel's settings: the dictation switches and microphone, the permission and
// shortcut repairs, the entries to the other windows, recalling the last dictation and
// quitting. It keeps nothing of its own; every switch shows the controller's value and
// a change goes to the controller.
class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    SettingsView(Voice &voice, Permissions &permissions, QWidget *parent = nullptr);

    // The result of the meeting title picker: kept as the next title unless a live
    // session started or a command is running by the time it arrives.
    static void chooseTitle(Voice &voice, const std::optional<QString> &title);

Q_SIGNALS:
    // Close the popover (the panel passes it to the controller's dismiss callback).
    void dismissRequested();

private:
    void sync();
    void rebuildMicMenu();
    // A microphone's name as shown; the system default's comes from the catalogue.
    static QString shownName(const Input &input);
    void macAudio();
    void retryShortcut();

    Voice &m_voice;
    Permissions &m_permissions;

    QWidget *m_switches = nullptr;
    ShellSwitch *m_dictation = nullptr;
    ShellButton *m_mic = nullptr;
    ElidedLabel *m_micName = nullptr;
    QMenu *m_micMenu = nullptr;
    QList<Input> m_menuInputs;
    std::optional<Input> m_menuMic;
    ShellSwitch *m_either = nullptr;
    QLabel *m_altGr = nullptr;
    ShellSwitch *m_toggle = nullptr;
    ShellSwitch *m_liveTyping = nullptr;
    ShellSwitch *m_retainAudio = nullptr;
    ShellSwitch *m_login = nullptr;
    ShellButton *m_shortcut = nullptr;
    QWidget *m_windowsRow = nullptr;
    ShellButton *m_nextTranscript = nullptr;
    QWidget *m_recallRow = nullptr;
    ShellButton *m_history = nullptr;
    ShellButton *m_quit = nullptr;
};
