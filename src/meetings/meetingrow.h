#pragma once

#include "meetings/meeting.h"

#include <QAbstractButton>

// One suggestion in the picker's list: a borderless button across the row with the
// selection mark, the title on one line and when the meeting starts ("Now" once it
// has begun).
class MeetingRow final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit MeetingRow(Meeting meeting, QWidget *parent = nullptr);

    const Meeting &meeting() const { return m_meeting; }
    // Whether the row shows the filled check mark (the field holds exactly its title).
    bool marked() const { return m_marked; }
    void setMarked(bool marked);
    // The text of the time column at `now`.
    QString when(const QDateTime &now) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Meeting m_meeting;
    bool m_marked = false;
};
