#pragma once

#include "paintcache.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <utility>

// One symbol of the table, tinted, in a square of the given size.
class SymbolView final : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &name, const QColor &tint, int size, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QColor &tint() const { return m_tint; }
    // Shows another symbol or tint; repaints only on a change.
    void set(const QString &name, const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_tint;
    PaintCache<std::pair<QString, QColor>> m_cache;
};
