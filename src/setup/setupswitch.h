#pragma once

#include <QAbstractButton>

// The setup view's switch: its label, then a capsule track with a round knob that sits
// at the right end, on orange, when on.
class SetupSwitch final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SetupSwitch(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The knob's rectangle, in the widget's coordinates.
    QRectF knob() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describe();
    QRectF track() const;
};
