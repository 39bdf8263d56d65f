#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QString>

// An icon that goes by a theme name while drawing pictures of its own. Tray hosts that
// take icons by name (StatusNotifier panels) look the name up in their icon theme and
// draw that; everything that paints the icon itself (XEmbed trays, menus) gets `drawn`.
class NamedIcon final : public QIconEngine
{
public:
    static QIcon make(const QString &name, const QIcon &drawn);

    NamedIcon(const QString &name, const QIcon &drawn);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    bool isNull() override;
    QIconEngine *clone() const override;

private:
    QString m_name;
    QIcon m_drawn;
};
