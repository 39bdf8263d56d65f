#include "pickerwindow.h"

#include "meetings/meetingform.h"
#include "meetings/meetingpicker.h"
#include "ui/windowkeys.h"

#include <QCloseEvent>
#include <QVBoxLayout>

PickerWindow::PickerWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Next transcript"));
    setFixedSize(MeetingForm::width, MeetingForm::height);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    WindowKeys::install(this);
}

void PickerWindow::setForm(MeetingForm *form)
{
    m_form = form;
    layout()->addWidget(form);
}

void PickerWindow::closeEvent(QCloseEvent *event)
{
    if (m_form) {
        // The close may come from inside one of the form's own handlers, so the form is
        // only stopped and hidden now and deleted once that handler has returned.
        m_form->stop();
        m_form->hide();
        m_form->deleteLater();
        m_form = nullptr;
    }
    MeetingPicker::release(this);
    event->accept();
}
