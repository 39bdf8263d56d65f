// A small window with two line edits, the typing target of the insertion end-to-end test.
// Commands on standard input, one a line: "focus first", "focus second" (activate the
// window and focus that field), "move first", "move second" (focus the field without
// activating the window, as a program that moves its own focus in the background does;
// it prints "moved"),
// "where" (print "focus: <name>" for the field with the keyboard, or "focus: none").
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
            if (command == QStringLiteral("where")) {
                const QWidget *focus = window.isActiveWindow() ? QApplication::focusWidget() : nullptr;
                say(QStringLiteral("focus: ") + (focus ? focus->accessibleName() : QStringLiteral("none")));
                continue;
            }
            QLineEdit *field = command.endsWith(QStringLiteral("second")) ? second : first;
            if (command.startsWith(QStringLiteral("focus"))) {
                window.activateWindow();
            }
            field->setFocus(Qt::OtherFocusReason);
            if (command.startsWith(QStringLiteral("move"))) {
                say(QStringLiteral("moved"));
            }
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
