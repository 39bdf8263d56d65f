#pragma once

#include "ui/paintcache.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <tuple>

// A plain button of the panel: an optional symbol and a text, side by side or stacked,
// on an optional rounded background with an optional outline. Dimmed when disabled.
class ShellButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Arrangement { row, column };

    explicit ShellButton(const QString &text = QString(), const QString &symbol = QString(), QWidget *parent = nullptr);

    const QString &symbol() const { return m_style.symbol; }
    void setSymbol(const QString &name);
    void setSymbolSize(qreal size);
    void setSymbolColor(const QColor &colour);
    void setTextColor(const QColor &colour);
    void setArrangement(Arrangement arrangement);
    void setFill(const QColor &colour);
    void setOutline(const QColor &colour, qreal width);
    void setRadius(qreal radius);
    void setSpacing(qreal spacing);
    // Content centred in the button rather than starting at its left edge.
    void setCentered(bool centered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the setters above choose.
    struct Style
    {
        QString symbol;
        qreal symbolSize = 14;
        QColor symbolColor;
        QColor textColor;
        Arrangement arrangement = Arrangement::row;
        QColor fill = Qt::transparent;
        QColor outline = Qt::transparent;
        qreal outlineWidth = 0;
        qreal radius = 0;
        qreal spacing = 5;
        bool centered = false;

        bool operator==(const Style &) const = default;
    };

    void draw(QPainter &painter) const;

    Style m_style;
    // The style, text, font, and whether the button is enabled and held down.
    PaintCache<std::tuple<Style, QString, QFont, bool, bool>> m_cache;
};
