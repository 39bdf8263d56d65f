#pragma once

#include <QPointer>
#include <QScrollArea>

class QScrollBar;

// A vertical scroll area for a column of fixed width. Its scroll bar is a thin bar laid
// over the area's right edge, beside the column rather than on it: the column keeps its
// width whether the bar shows or not (so it never reflows the text), and the bar shows
// only while the column is taller than the area. The caller leaves room for it: a
// gutter to the right of the column, or padding of the column's own.
class ScrollBody final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int barWidth = 8;
    // The bar's distance from the area's right edge.
    static constexpr int barInset = 3;

    // The area is `columnWidth` plus `gutter` wide; set the column with setWidget().
    ScrollBody(int columnWidth, int gutter, QWidget *parent = nullptr);

    int columnWidth() const { return m_columnWidth; }
    // The bar the user sees (the area's own stays hidden).
    QScrollBar *bar() const { return m_bar; }
    // Scrolls `target` (a widget in the column) wholly into sight once the column's layout
    // has settled, keeping as much of what is above it as fits.
    void reveal(QWidget *target);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void revealNow();

    int m_columnWidth;
    QScrollBar *m_bar;
    QPointer<QWidget> m_target;
    bool m_revealing = false;
};
