#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

// The running time of a live session, counting up from its start: "0:07", "12:40",
// "1:02:03". Digits sit in cells of equal width so the text does not jitter as it counts.
class LiveClock final : public QWidget
{
    Q_OBJECT

public:
    explicit LiveClock(QWidget *parent = nullptr);

    static QString format(qint64 seconds);

    void setStart(const QDateTime &started);
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal cell() const;

    QDateTime m_started;
    QTimer m_timer;
};
