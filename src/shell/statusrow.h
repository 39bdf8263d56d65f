#pragma once

#include <QAbstractButton>
#include <QColor>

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
    QColor m_dot;
};
