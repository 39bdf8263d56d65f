#pragma once

#include <QWidget>

class QLabel;

// "About Tovask" from the tray menu: the program's name, version and licence, and the
// way into the built-in help. One window at a time.
class AboutWindow final : public QWidget
{
    Q_OBJECT

public:
    // Shows the window, or brings the open one forward.
    static AboutWindow *open();
    // The open window, if any.
    static AboutWindow *current();

    static QString version();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AboutWindow();
};
