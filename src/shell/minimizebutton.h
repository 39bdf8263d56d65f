#pragma once

#include "ui/paintcache.h"

#include <QAbstractButton>

// The header's minimize control: an amber circle with a minus on it, in a 28 × 28 frame
// that is clickable all over.
class MinimizeButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit MinimizeButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void draw(QPainter &painter) const;

    // Whether the button is held down.
    PaintCache<bool> m_cache;
};
