#pragma once

#include <QLabel>
#include <QString>

// A one-line label that shortens its text with an ellipsis when the layout gives it less
// room than the text needs, instead of pushing its neighbours aside or drawing over them.
class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The whole text; what is shown may be shortened.
    const QString &fullText() const { return m_full; }
    void setFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void elide();

    QString m_full;
};
