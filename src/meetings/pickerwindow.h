#pragma once

#include <QPointer>
#include <QWidget>

class MeetingForm;

// The picker's top-level window: a title bar with a close button only, a fixed content
// size. However it closes, it lets go of its form (which cancels a calendar read in
// flight) and of MeetingPicker's reference before closing.
class PickerWindow final : public QWidget
{
    Q_OBJECT

public:
    PickerWindow();

    void setForm(MeetingForm *form);
    MeetingForm *form() const { return m_form; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<MeetingForm> m_form;
};
