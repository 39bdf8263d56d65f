#include "main.h"

#include "appicon.h"
#include "bridge/voiceerror.h"
#include "filewrite.h"
#include "platform/glibfreeloop.h"
#include "rendermode.h"
#include "shell/menu.h"
#include "ui/look.h"
#include "wording.h"

#include <QApplication>
#include <QBuffer>

#include <cstdio>
#include <cstring>

namespace Main {

namespace {

void iconMode(const QByteArray &path)
{
    const QImage icon = AppIcon::render();
    if (icon.isNull()) {
        throw VoiceError("Icon failed");
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    if (!bytes.isEmpty()) {
        writeFile(path, bytes);
    }
}

} // namespace

int main(int &argc, char **argv)
{
    const bool icon = argc == 3 && std::strcmp(argv[1], "--icon") == 0;
    const bool render = argc == 3 && std::strcmp(argv[1], "--render") == 0;
    const bool fileMode = icon || render;
    // A file mode's path is taken byte for byte, and Qt never sees it: it would take an
    // entry such as "-reverse" for one of its own options.
    int fileArgc = 1;
    char *fileArgv[] = {argv[0], nullptr};
    if (fileMode) {
        // The file modes draw off screen, whatever display there is or is not.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Natively on a Wayland desktop, also where the session type is not announced;
        // X11 (Xwayland) only when the Wayland platform cannot start.
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    }
    GlibFreeMainLoop loop;
    QApplication application(fileMode ? fileArgc : argc, fileMode ? fileArgv : argv);
    loop.started();
    // A desktop's own dialogs may need a GLib loop on this thread (GTK's do); Qt's need none.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Wording::install(application);
    Look::apply(application);
    if (!fileMode) {
        return Menu::exec(application);
    }
    const QByteArray path(argv[2]);
    try {
        if (icon) {
            iconMode(path);
        } else {
            RenderMode::run(path);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", describe(error).toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace Main
