#pragma once

#include <QPushButton>

// A push button drawn as one rounded shape, its fill and outline from the same path, so
// the corners stay whole at any scale (a style sheet's border is drawn in pieces that
// overlap at the corners). Plain: white, a faint outline, ink text; prominent: ink with
// white text; destructive: plain with red text.
class RoundButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Kind { plain, prominent, destructive };

    RoundButton(const QString &text, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};
