/*
 * Builds the about window and keeps it to one instance. open() creates the window when the pointer
 * below is empty and otherwise raises the one that is there. Closing deletes the window, which
 * empties the pointer, so the next open() starts afresh.
 */
#include "aboutwindow.h"

#include "setup/helpwindow.h"
#include "setup/setupbutton.h"
#include "ui/palette.h"
#include "ui/symbolview.h"
#include "ui/textlabel.h"
#include "ui/typeface.h"
#include "ui/windowkeys.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Becomes null by itself when the window is deleted on closing; a plain pointer would be left
// dangling, and open() would use it.
QPointer<AboutWindow> shown;

TextLabel *line(const QString &text, QWidget *parent)
{
    auto *label = new TextLabel(text, Typeface::sized(13), Palette::muted(), parent);
    // Wrapping makes the label's height depend on its width, which the constructor allows for when
    // it sets the window's height.
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutWindow::AboutWindow()
{
    setObjectName(QStringLiteral("about"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("About Tovask"));
    setPalette(Palette::light());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(23, 23, 23, 23);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolView(QStringLiteral("cat.fill"), Palette::orange(), 21, this));
    header->addWidget(new TextLabel(QStringLiteral("Tovask"), Typeface::title(23), Palette::ink(), this));
    header->addStretch(1);
    column->addLayout(header);

    auto *version = line(tr("Version %1").arg(AboutWindow::version()), this);
    version->setObjectName(QStringLiteral("version"));
    column->addWidget(version);
    column->addWidget(line(tr("Dictation and live transcription from the tray, with the Tovask service "
                              "doing the listening on this computer."),
                           this));
    auto *licence = line(tr("Proprietary software. All rights reserved by the Tovask developers."), this);
    licence->setObjectName(QStringLiteral("licence"));
    column->addWidget(licence);

    auto *buttons = new QHBoxLayout;
    auto *help = new SetupButton(tr("Help"), false, this);
    help->setObjectName(QStringLiteral("help"));
    // With the window as context, the connection ends when the window is deleted.
    connect(help, &QAbstractButton::clicked, this, [] { HelpWindow::open(); });
    buttons->addWidget(help);
    buttons->addStretch(1);
    auto *done = new SetupButton(tr("Close"), true, this);
    done->setObjectName(QStringLiteral("close"));
    connect(done, &QAbstractButton::clicked, this, &QWidget::close);
    buttons->addWidget(done);
    column->addLayout(buttons);

    setFixedWidth(380);
    // Has to come after the layout is filled. The height is asked for at the fixed width of 380,
    // because the wrapped lines need more room the narrower they are; heightForWidth() returns -1
    // when nothing in the layout depends on the width, and then the size hint serves.
    setFixedHeight(heightForWidth(380) > 0 ? heightForWidth(380) : sizeHint().height());
    WindowKeys::install(this);
}

AboutWindow *AboutWindow::open()
{
    if (!shown) {
        shown = new AboutWindow;
    }
    // Unlike show(), this also brings back a minimised window.
    shown->showNormal();
    shown->raise();
    shown->activateWindow();
    return shown;
}

AboutWindow *AboutWindow::current()
{
    return shown;
}

QString AboutWindow::version()
{
    // The build must define TOVASK_VERSION as a string literal, since QStringLiteral accepts
    // nothing else.
    return QStringLiteral(TOVASK_VERSION);
}

void AboutWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::paper());
}
