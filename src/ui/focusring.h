#pragma once

#include <QPointer>
#include <QWidget>

// The visible mark of the keyboard focus in one window: an orange ring drawn over the
// window around whichever of its controls has the focus, so that controls that paint
// themselves, or whose style sheet hides the style's own mark, show it alike. It
// follows the control when it moves, scrolls or resizes, is clipped to the part of it
// that is shown, and takes no clicks.
class FocusRing final : public QWidget
{
    Q_OBJECT

public:
    explicit FocusRing(QWidget *window);

    // The control the ring is around; null while it is hidden.
    QWidget *target() const { return m_target; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *focus);
    void place();
    void unwatch();

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
};
