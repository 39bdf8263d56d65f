/*
 * Makes each row of a list behave like a push button. A left press stores the row in m_pressed,
 * and the release emits opened() only over that same row, so dragging off cancels the click. Keys
 * open the current row directly, without a pressed state.
 */
#include "wordlistview.h"

#include "wordrow.h"

#include <QKeyEvent>
#include <QMouseEvent>

WordListView::WordListView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new WordRow(this));
    // Lets the view measure one row for all, which holds only while rows share one size.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab reaches the list, but a click does not take the keyboard focus from another field.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
}

void WordListView::setPressed(const QModelIndex &index)
{
    if (index == m_pressed) {
        return;
    }
    // Kept so that the row losing the pressed look is repainted along with the one gaining it.
    const QModelIndex before = m_pressed;
    m_pressed = index;
    for (const QModelIndex &changed : {before, index}) {
        if (changed.isValid()) {
            viewport()->update(visualRect(changed));
        }
    }
}

void WordListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press below the last row gives an invalid index, so nothing is held.
        setPressed(indexAt(event->position().toPoint()));
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void WordListView::mouseMoveEvent(QMouseEvent *event)
{
    // A held row takes the moves itself, as a button does: the view neither drags nor selects.
    if (m_pressed.isValid()) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void WordListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QModelIndex index = m_pressed;
    // Cleared before the signal, so a receiver already finds no row pressed.
    setPressed(QModelIndex());
    event->accept();
    if (index.isValid() && indexAt(event->position().toPoint()) == index) {
        Q_EMIT opened(index);
    }
}

void WordListView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentIndex().isValid()) {
            Q_EMIT opened(currentIndex());
            event->accept();
            return;
        }
        // Without a current row the key goes on to QListView.
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}
