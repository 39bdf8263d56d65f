#include "menu.h"

#include "aboutwindow.h"
#include "announcement.h"
#include "controller/voice.h"
#include "namedicon.h"
#include "panel.h"
#include "platform/desktopnotifier.h"
#include "platform/keyboardlayout.h"
#include "platform/loginitem.h"
#include "platform/notifierwatch.h"
#include "platform/traywatcher.h"
#include "popover.h"
#include "setup/helpwindow.h"
#include "setup/voicesetup.h"
#include "singleinstance.h"
#include "ui/palette.h"
#include "ui/symbol.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

// The one-colour idle icon the application installs into the icon theme.
const QString symbolicIcon = QStringLiteral("app.tovask.Tovask-symbolic");

bool onX11()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Whether a tray is there to hold the icon. Off X11 the only tray is a StatusNotifier
// watcher; without one the toolkit is not asked, as it would remember the answer for good.
bool trayAvailable()
{
    return (onX11() || NotifierWatch::present()) && QSystemTrayIcon::isSystemTrayAvailable();
}

bool symbolicInstalled()
{
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(symbolicIcon))
                .isEmpty();
}

} // namespace

int Menu::exec(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("Tovask"));
    QApplication::setOrganizationName(QStringLiteral("Tovask"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tovask.Tovask"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.handOver(QApplication::arguments())) {
        return 0;
    }
    instance.listen();
    Menu menu(trayAvailable());
    connect(&instance, &SingleInstance::arrived, &menu, &Menu::reopen);
    menu.launch(QApplication::arguments());
    return application.exec();
}

Menu::Menu(bool tray, QObject *parent)
    : QObject(parent), m_voice(std::make_unique<Voice>()), m_pop(std::make_unique<Popover>(tray)),
      m_notifier(std::make_unique<DesktopNotifier>()), m_tray(tray)
{
    m_itemMenu = new QMenu;
    m_itemMenu->addAction(tr("Open Tovask"), this, [this] {
        if (!shown()) {
            show();
        }
    });
    m_itemMenu->addAction(tr("Help"), this, [] { HelpWindow::open(); });
    m_itemMenu->addAction(tr("About Tovask"), this, [] { AboutWindow::open(); });
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(tr("Quit Tovask"), this, [] { QCoreApplication::quit(); });
}

Menu::~Menu()
{
    qApp->removeEventFilter(this);
    m_voice->change = nullptr;
    m_voice->dismiss = nullptr;
    m_voice->notice = nullptr;
    // The panel reads the controller; it goes first.
    m_pop.reset();
    delete m_itemMenu;
}

void Menu::launch(const QStringList &arguments)
{
    connect(m_pop.get(), &Popover::closed, this, &Menu::closed);
    qApp->installEventFilter(this);
    watchScreens();

    QPointer<Menu> self(this);
    m_voice->change = [self] {
        if (self) {
            self->redraw();
        }
    };
    m_voice->dismiss = [self] {
        if (self) {
            self->close();
        }
    };
    m_voice->notice = [self](const Notice &notice) {
        if (self) {
            self->announce(notice);
        }
    };
    auto *keyboard = new KeyboardLayout(this);
    connect(keyboard, &KeyboardLayout::changed, this,
            [this, keyboard] { m_voice->setAltGr(keyboard->rightAltIsAltGr()); });
    m_voice->setAltGr(keyboard->rightAltIsAltGr());
    redraw();
    if (m_tray) {
        makeItem();
    } else if (onX11()) {
        // The toolkit docks a shown icon into an XEmbed tray that starts later.
        makeItem();
        auto *watcher = new TrayWatcher(this);
        connect(watcher, &TrayWatcher::appeared, this, &Menu::trayAppeared);
    } else {
        // Elsewhere the icon waits for the panel's watcher.
        auto *watch = new NotifierWatch(this);
        connect(watch, &NotifierWatch::appeared, this, [this, watch] {
            watch->deleteLater();
            makeItem();
            trayAppeared();
        });
    }

    flags(arguments);
    // Without a tray the window is the only way in.
    if (!m_tray && !shown()) {
        show();
    }
    m_voice->refresh();

    m_timer = new QTimer(this);
    m_timer->setInterval(pollInterval);
    connect(m_timer, &QTimer::timeout, this, &Menu::tick);
    connect(m_voice.get(), &Voice::changed, this, &Menu::schedulePolls);
    schedulePolls();
    QTimer::singleShot(0, this, &Menu::prepare);
}

void Menu::makeItem()
{
    m_item = new QSystemTrayIcon(iconFor(*m_voice, QApplication::palette()), this);
    m_item->setToolTip(tooltipFor(*m_voice));
    m_item->setContextMenu(m_itemMenu);
    connect(m_item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A second click soon after the first arrives as a double click; it still toggles.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
            reason == QSystemTrayIcon::MiddleClick) {
            if (!shown() && m_pop->closedByPressJustNow()) {
                return;
            }
            m_anchor = m_item->geometry();
            show();
        }
    });
    m_item->show();
}

void Menu::prepare()
{
    // The panel is built ahead of the first opening, once the icon is up, in steps of their
    // own turn of the event loop so that none holds it long; that opening then costs what
    // a later one does.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (m_pop->panel() || !screen) {
        return;
    }
    m_voice->prepareTarget();
    const MenuPresentation presentation(screen->geometry(), screen->availableGeometry().height());
    m_pop->setPanel(new Panel(*m_voice, presentation.bodyHeightLimit, false));
    m_paintAhead = true;
    paintAhead();
}

void Menu::paintAhead()
{
    // Once the status poll of the start has answered, so that what is painted ahead is
    // what the first opening shows.
    if (m_paintAhead && !m_voice->polling()) {
        m_paintAhead = false;
        QTimer::singleShot(0, m_pop.get(), &Popover::prepare);
    }
}

void Menu::flags(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--setup-voice"))) {
        if (arguments.contains(QStringLiteral("--use-either-option"))) {
            m_voice->setRestoringOption(true);
        }
        if (arguments.contains(QStringLiteral("--open-at-login")) && !LoginItem::enabled()) {
            m_voice->setLogin(true);
        }
        m_voice->setup().show(*m_voice);
    } else if (arguments.contains(QStringLiteral("--welcome")) && !shown()) {
        welcome(welcomeWaits);
    }
}

void Menu::welcome(int waits)
{
    if (shown()) {
        return;
    }
    // An X11 tray gives the icon its place once it has embedded it, a moment after the
    // start; until then the icon's window sits at the screen's origin. The first
    // impression is the panel under the icon, so it waits for that place a little. Other
    // trays never tell it.
    const QRect icon = iconPlace();
    const bool placed = icon.isValid() && icon.topLeft() != QPoint(0, 0);
    if (m_tray && waits > 0 && !placed && onX11()) {
        QTimer::singleShot(welcomeStep, this, [this, waits] { welcome(waits - 1); });
        return;
    }
    show();
}

void Menu::reopen(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--setup-voice"))) {
        flags(arguments);
    } else if (!shown()) {
        show();
    }
}

QString Menu::symbolFor(const Voice &voice)
{
    if (voice.active()) {
        return voice.paused() ? QStringLiteral("pause.circle.fill") : QStringLiteral("record.circle.fill");
    }
    return QStringLiteral("cat.fill");
}

QIcon Menu::iconFor(const Voice &voice, const QPalette &palette)
{
    const QString name = symbolFor(voice);
    if (voice.active()) {
        return Symbol::icon(name, Palette::orange());
    }
    // No tint outside a session: the desktop's own text colour, as other tray icons. The
    // tray's background is unknown (a dark bar under a light theme is common), so the cat
    // gets a thin ring in the palette's contrasting colour and reads on either.
    const QIcon drawn = Symbol::icon(name, palette.color(QPalette::WindowText), palette.color(QPalette::Window));
    // Panels that take icons by name draw the installed symbolic cat in their own colour
    // instead; the name is given only when they can find it.
    return symbolicInstalled() ? NamedIcon::make(symbolicIcon, drawn) : drawn;
}

QString Menu::tooltipFor(const Voice &voice)
{
    return tr("Tovask · ") + (voice.active() ? name(voice.source()) : voice.status());
}

QString Menu::tooltip() const
{
    return m_item ? m_item->toolTip() : tooltipFor(*m_voice);
}

QRect Menu::iconPlace() const
{
    return m_item ? m_item->geometry() : QRect();
}

void Menu::redraw()
{
    paintAhead();
    const QString name = symbolFor(*m_voice);
    if (m_symbol != name) {
        m_symbol = name;
        if (m_item) {
            m_item->setIcon(iconFor(*m_voice, QApplication::palette()));
        }
    }
    if (m_item) {
        m_item->setToolTip(tooltipFor(*m_voice));
    }
}

bool Menu::shown() const
{
    return m_pop->isVisible() && !m_pop->isMinimized();
}

void Menu::close()
{
    if (!shown()) {
        return;
    }
    // Without a tray the window is the only way back in: it goes to the taskbar instead.
    if (m_tray) {
        m_pop->hide();
    } else {
        m_pop->showMinimized();
    }
}

void Menu::show()
{
    if (shown()) {
        close();
        return;
    }
    const QRect anchor = m_anchor.isValid() ? m_anchor : iconPlace();
    // Asking for the pointer is a round trip to the display; it only places the popover
    // where the icon's place is unknown.
    const QPoint cursor = anchor.isValid() ? anchor.center() : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : cursor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const MenuPresentation presentation(screen->geometry(), screen->availableGeometry().height());
    if (Panel *panel = m_pop->panel()) {
        panel->reset(presentation.bodyHeightLimit);
    } else {
        m_pop->setPanel(new Panel(*m_voice, presentation.bodyHeightLimit, false));
    }
    m_voice->readLogin();
    m_voice->refresh();
    // Before the popover takes the keyboard: the field the user is typing in still has it.
    m_voice->captureTarget();
    m_pop->present(anchor, cursor);
    m_anchor = QRect();
    if (shown()) {
        m_presentation = presentation;
        schedulePolls();
        if (QWindow *window = m_pop->windowHandle()) {
            connect(window, &QWindow::screenChanged, this, &Menu::screenChanged, Qt::UniqueConnection);
        }
    }
}

void Menu::trayAppeared()
{
    if (m_tray) {
        return;
    }
    m_tray = true;
    // The window the panel had without a tray goes; the icon is the way in now.
    m_pop->hide();
    Panel *panel = m_pop->takePanel();
    m_pop = std::make_unique<Popover>(true);
    connect(m_pop.get(), &Popover::closed, this, &Menu::closed);
    if (panel) {
        m_pop->setPanel(panel);
        QTimer::singleShot(0, m_pop.get(), &Popover::prepare);
    }
}

void Menu::closed()
{
    m_presentation.reset();
    m_voice->releaseTarget();
    m_voice->endMessage(MessageScope::panel);
    schedulePolls();
}

void Menu::schedulePolls()
{
    // The timer only runs while a tick has something to do, so an idle app sleeps. A
    // running timer keeps its rhythm.
    if (!m_timer) {
        return;
    }
    if (!wantsPolls()) {
        m_timer->stop();
    } else if (!m_timer->isActive()) {
        m_timer->start();
    }
}

void Menu::screenChanged()
{
    if (!m_presentation) {
        return;
    }
    QWindow *window = m_pop->windowHandle();
    QScreen *screen = window ? window->screen() : nullptr;
    if (m_presentation->shouldDismiss(screen ? std::optional<QRectF>(screen->geometry()) : std::nullopt)) {
        close();
    }
}

void Menu::watchScreens()
{
    const auto changed = [this] {
        close();
    };
    const auto watch = [this, changed](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::availableGeometryChanged, this, changed);
    };
    for (QScreen *screen : QGuiApplication::screens()) {
        watch(screen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, [changed, watch](QScreen *screen) {
        watch(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

void Menu::announce(const Notice &notice)
{
    // The open panel already shows what happened.
    if (shown()) {
        return;
    }
    QPointer<Menu> self(this);
    Announcement::tell(notice, *m_notifier, *m_voice, [self] {
        if (self && !self->shown()) {
            self->show();
        }
    });
}

bool Menu::wantsPolls() const
{
    // A finished session is asked about until its transcript is ready.
    return shown() || m_voice->active() || m_voice->finishing();
}

void Menu::tick()
{
    if (wantsPolls()) {
        m_voice->refresh();
    }
    schedulePolls();
}

bool Menu::shouldTerminate()
{
    if (m_voice->active() || m_voice->working() || m_voice->dictating()) {
        m_voice->setMessage(m_voice->active() ? tr("Stop the live transcription to quit Tovask.")
                                              : tr("Tovask is busy. Quit again once it has finished."),
                            MessageScope::panel);
        if (!shown()) {
            show();
        }
        return false;
    }
    return true;
}

bool Menu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        if (!shouldTerminate()) {
            return true;
        }
        // Quitting closes every window; those closes pass.
        m_quitting = true;
    }
    if (watched == m_pop.get() && event->type() == QEvent::Close && !m_quitting && !m_tray) {
        // The user closes the window, and there is no tray icon to come back through: that
        // quits, under the quit rule (a refused quit keeps the window open). A tray that has
        // appeared since holds the icon.
        event->ignore();
        if (shouldTerminate()) {
            // From the event loop, which is running by then even if the close came early.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return true;
    }
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        // The idle icon is drawn in the desktop's colours: follow a change of theme.
        m_symbol.reset();
        redraw();
    }
    return QObject::eventFilter(watched, event);
}
