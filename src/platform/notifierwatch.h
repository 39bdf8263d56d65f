#pragma once

#include <QObject>

// The StatusNotifier watcher on the session bus, through which panels host tray icons on
// Wayland and on desktops without an X11 tray. The toolkit decides once per process
// whether that kind of tray exists, when its first tray icon is made; on a desktop whose
// panel starts after the application, that icon would never show. So where the watcher is
// the only kind of tray, the icon is made only once it is there, and this tells when.
class NotifierWatch final : public QObject
{
    Q_OBJECT

public:
    explicit NotifierWatch(QObject *parent = nullptr);

    // Whether a watcher holds its name now; asks the bus itself, never the panel.
    static bool present();

Q_SIGNALS:
    void appeared();
};
