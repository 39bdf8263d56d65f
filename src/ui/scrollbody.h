#pragma once

#include <QPointer>
#include <QScrollArea>

// A vertical scroll area for a column of fixed width. The scroll bar shows only while the
// column is taller than the area, and it is a thin bar in a gutter beside the column: it
// never covers or touches the content, and the column keeps its width whether it shows or
// not (so showing it never reflows the text).
class ScrollBody final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int barWidth = 8;
    // Between the column and the bar.
    static constexpr int gap = 6;
    static constexpr int gutter = gap + barWidth;

    // The area is `columnWidth` plus the gutter wide; set the column with setWidget().
    explicit ScrollBody(int columnWidth, QWidget *parent = nullptr);

    int columnWidth() const { return m_columnWidth; }
    // Scrolls `target` (a widget in the column) wholly into sight once the column's layout
    // has settled, keeping as much of what is above it as fits.
    void reveal(QWidget *target);

private:
    void revealNow();

    int m_columnWidth;
    QPointer<QWidget> m_target;
    bool m_revealing = false;
};
