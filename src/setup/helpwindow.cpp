#include "helpwindow.h"

#include "platform/permissions.h"
#include "platform/settingspane.h"
#include "ui/windowkeys.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>

namespace {

QPointer<HelpWindow> shown;

} // namespace

HelpWindow::HelpWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Tovask · Permissions"));
    // The page has no links to follow; nothing may leave for a browser or the file system.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    resize(620, 680);
    // Escape and Ctrl+W close it, as every other window of the program.
    WindowKeys::install(this);
    QFile page(QStringLiteral(":/help/permissions.md"));
    if (page.open(QIODevice::ReadOnly)) {
        setMarkdown(QString::fromUtf8(page.readAll()));
    }
}

HelpWindow *HelpWindow::open(const QString &section)
{
    if (!shown) {
        shown = new HelpWindow;
    }
    shown->m_section = section;
    shown->showNormal();
    shown->raise();
    shown->activateWindow();
    shown->scrollTo(section);
    return shown;
}

HelpWindow *HelpWindow::current()
{
    return shown;
}

void HelpWindow::permission(Permissions &permissions, const QString &pane)
{
    const QString name = QStringLiteral("Privacy_") + pane;
    if (!permissions.openPane(name)) {
        open(SettingsPane::anchor(name));
    }
}

QString HelpWindow::anchor(const QString &heading)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString text = heading.toLower();
    text.replace(others, QStringLiteral("-"));
    while (text.startsWith(u'-')) {
        text.remove(0, 1);
    }
    while (text.endsWith(u'-')) {
        text.chop(1);
    }
    return text;
}

void HelpWindow::scrollTo(const QString &section)
{
    // The layout follows the width the window has now, so positions are those on screen,
    // and a screenful of room after the end lets the last section, too, start at the top.
    QTextFrameFormat room = document()->rootFrame()->frameFormat();
    room.setBottomMargin(viewport()->height());
    document()->rootFrame()->setFrameFormat(room);
    document()->setTextWidth(viewport()->width());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0 && !section.isEmpty() && anchor(block.text()) == section) {
            setTextCursor(QTextCursor(block));
            verticalScrollBar()->setValue(qRound(document()->documentLayout()->blockBoundingRect(block).top()));
            return;
        }
    }
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}
