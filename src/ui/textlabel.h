#pragma once

#include "paintcache.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <tuple>

// A fixed plain text in a given font and colour, the way the windows build their labels.
// What it paints is kept while its text, font, colours, alignment and size stay the same,
// so a window shown again does not lay out and shape its texts anew.
class TextLabel final : public QLabel
{
    Q_OBJECT

public:
    TextLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaintCache<std::tuple<QString, QFont, QPalette, int, bool>> m_cache;
};
