#pragma once

#include "menupresentation.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class Notifier;
struct Notice;
class Popover;
class QApplication;
class QIcon;
class QMenu;
class QPalette;
class QSystemTrayIcon;
class Voice;

// The tray application: owns the controller, the tray icon and the popover with the
// panel; keeps the icon in step with the controller, polls the service while it matters,
// closes the popover when the user's context changes, and refuses to quit while work is
// in progress. Main thread only.
class Menu final : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollInterval = 4000;

    // Runs the tray application: hands the arguments to a running instance if there is
    // one, else becomes it. Returns the exit status.
    static int exec(QApplication &application);

    // `tray` false shows the panel in an ordinary window (no tray host on this desktop).
    explicit Menu(bool tray, QObject *parent = nullptr);
    ~Menu() override;

    Voice &voice() { return *m_voice; }
    Popover &popover() { return *m_pop; }
    // The tray icon's context menu.
    QMenu *itemMenu() const { return m_itemMenu; }
    const std::optional<MenuPresentation> &presentation() const { return m_presentation; }
    // The name of the symbol on the tray icon; absent before the first redraw.
    const std::optional<QString> &symbol() const { return m_symbol; }
    QString tooltip() const;

    static QString symbolFor(const Voice &voice);
    // The tray icon for the controller's state on a desktop with `palette`; idle, it also
    // goes by the name of the installed symbolic icon, for panels that draw it themselves.
    static QIcon iconFor(const Voice &voice, const QPalette &palette);
    static QString tooltipFor(const Voice &voice);

    // The launch sequence, with the process's arguments.
    void launch(const QStringList &arguments);
    // A later launch handed its arguments over.
    void reopen(const QStringList &arguments);
    void redraw();
    // Opens the popover, or closes it when it is open.
    void show();
    bool shown() const;
    void close();
    // The poll timer's tick.
    void tick();
    // Whether the poll timer runs: only while the popover is shown or a session is live.
    bool pollTimerRunning() const { return m_timer && m_timer->isActive(); }
    // The quit rule: false (and the popover opens) while a session is live or a command
    // or a dictation is running.
    bool shouldTerminate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tray icon, shown, once a tray is there to hold it.
    void makeItem();
    // Where the tray icon is on the screen, if known.
    QRect iconPlace() const;
    void flags(const QStringList &arguments);
    // Opens the popover of --welcome, once the icon's place is known or `waits` steps on.
    void welcome(int waits);
    static constexpr int welcomeStep = 50;
    static constexpr int welcomeWaits = 40;
    void prepare();
    void paintAhead();
    void closed();
    void schedulePolls();
    // Whether a tick has work: the popover is shown, or a session is live or finishing.
    bool wantsPolls() const;
    void announce(const Notice &notice);
    void screenChanged();
    void watchScreens();
    // A tray host came after the start: the icon shows there, and the panel becomes the
    // popover under it.
    void trayAppeared();

    std::unique_ptr<Voice> m_voice;
    QSystemTrayIcon *m_item = nullptr;
    QMenu *m_itemMenu = nullptr;
    std::unique_ptr<Popover> m_pop;
    std::unique_ptr<Notifier> m_notifier;
    std::optional<MenuPresentation> m_presentation;
    std::optional<QString> m_symbol;
    QTimer *m_timer = nullptr;
    // The panel is built and waits to be painted ahead of its first opening.
    bool m_paintAhead = false;
    QRect m_anchor;
    bool m_tray;
    bool m_quitting = false;
};
