#pragma once

#include <QAbstractButton>

// The setup view's button: a rounded label on a soft orange plate, or white on ink for
// the primary one. The whole plate takes the click.
class SetupButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SetupButton(const QString &text, bool primary = false, QWidget *parent = nullptr);

    bool primary() const { return m_primary; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_primary;
};
