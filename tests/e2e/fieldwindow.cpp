// A small window with two line edits, the typing target of the insertion end-to-end test.
// Commands on standard input, one a line: "focus first", "focus second".
// It prints "shown" once its window is active, and "<name>: <text>" whenever a field's text changes.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Insertion target"));
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit(&window);
    auto *second = new QLineEdit(&window);
    first->setAccessibleName(QStringLiteral("first"));
    second->setAccessibleName(QStringLiteral("second"));
    layout->addWidget(first);
    layout->addWidget(second);
    for (QLineEdit *field : {first, second}) {
        QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString &text) {
            say(field->accessibleName() + QStringLiteral(": ") + text);
        });
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            application.quit();
            return;
        }
        const QString commands = QString::fromUtf8(buffer, static_cast<qsizetype>(n));
        for (const QString &command : commands.split(u'\n', Qt::SkipEmptyParts)) {
            QLineEdit *field = command == QStringLiteral("focus second") ? second : first;
            window.activateWindow();
            field->setFocus(Qt::OtherFocusReason);
        }
    });

    window.show();
    window.activateWindow();
    first->setFocus(Qt::OtherFocusReason);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.isActiveWindow()) {
            poll.stop();
            say(QStringLiteral("shown"));
        } else {
            window.activateWindow();
        }
    });
    poll.start(50);
    return application.exec();
}
