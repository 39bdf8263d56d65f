#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One of the setup view's three symbol images, tinted: "cat.fill", "checkmark.circle.fill"
// and "circle", drawn in a square of the given size.
class SetupSymbol final : public QWidget
{
    Q_OBJECT

public:
    SetupSymbol(const QString &name, QColor tint, int size, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QColor &tint() const { return m_tint; }
    void set(const QString &name, QColor tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_tint;
};
