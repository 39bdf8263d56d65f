#pragma once

#include "ui/paintcache.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <tuple>

// The panel's status line as one button: a coloured dot, the dictation status and the
// Option key cap, on a light rounded background.
class StatusRow final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit StatusRow(QWidget *parent = nullptr);

    const QColor &dot() const { return m_dot; }
    void setDot(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void draw(QPainter &painter) const;

    QColor m_dot;
    // The text, dot, font and whether the row is held down.
    PaintCache<std::tuple<QString, QColor, QFont, bool>> m_cache;
};
