#pragma once

#include <QColor>
#include <QIconEngine>
#include <QPixmap>
#include <QString>
#include <map>
#include <tuple>

// The icon of a symbol: each size is drawn the first time something asks for it and kept,
// so showing a tray icon draws the one size the tray uses, not every size up front.
class SymbolIcon final : public QIconEngine
{
public:
    SymbolIcon(QString name, QColor tint, QColor outline);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    QString m_name;
    QColor m_tint;
    QColor m_outline;
    // Side in pixels, device pixel ratio in hundredths, mode.
    std::map<std::tuple<int, int, int>, QPixmap> m_drawn;
};
