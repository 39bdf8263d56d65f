// The least a Qt tray application does, built with the same flags as Tovask: an icon
// drawn once and shown, and a small frameless window that a click on the icon shows or
// hides (with --window it is shown from the start). The benchmarks compare the
// application's start, openings and idle wake-ups with it.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap image(22, 22);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(3, 3, 16, 16));
    }
    QSystemTrayIcon icon{QIcon(image)};
    icon.setToolTip(QStringLiteral("Baseline"));
    icon.show();

    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Baseline"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("Button"), &window));
    window.resize(342, 400);
    // Clear of the tray, wherever the tray host put it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area(QPoint(), window.size());
        area.moveCenter(screen->availableGeometry().center());
        window.move(area.topLeft());
    }
    // Made ready before it is first shown, as Tovask makes its popover ready: a click
    // then only maps it.
    window.winId();
    QObject::connect(&icon, &QSystemTrayIcon::activated, &window, [&window](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            window.setVisible(!window.isVisible());
        }
    });
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) {
        window.show();
    }
    return application.exec();
}
