#pragma once

#include <QListView>
#include <QPersistentModelIndex>

// The list of words: rows painted by WordRow, each one a button as a whole. A click on
// a row, or Return, Enter or Space on the current one, asks to open its word.
class WordListView final : public QListView
{
    Q_OBJECT

public:
    explicit WordListView(QWidget *parent = nullptr);

    // The row held down by the mouse, drawn pressed; invalid when none.
    QModelIndex pressed() const { return m_pressed; }

Q_SIGNALS:
    void opened(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setPressed(const QModelIndex &index);

    QPersistentModelIndex m_pressed;
};
