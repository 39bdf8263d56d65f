#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// A plain button of the panel: an optional symbol and a text, side by side or stacked,
// on an optional rounded background with an optional outline. Dimmed when disabled.
class ShellButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Arrangement { row, column };

    explicit ShellButton(const QString &text = QString(), const QString &symbol = QString(), QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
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
    QString m_symbol;
    qreal m_symbolSize = 14;
    QColor m_symbolColor;
    QColor m_textColor;
    Arrangement m_arrangement = Arrangement::row;
    QColor m_fill = Qt::transparent;
    QColor m_outline = Qt::transparent;
    qreal m_outlineWidth = 0;
    qreal m_radius = 0;
    qreal m_spacing = 5;
    bool m_centered = false;
};
