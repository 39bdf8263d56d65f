#pragma once

#include <QAbstractButton>

// A labelled switch in the small control size: the label on the left, the switch at the
// right end. It shows the value it is given; a click only reports the wanted value
// through clicked(bool), and the owner sets the value the controller then holds.
class ShellSwitch final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ShellSwitch(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
