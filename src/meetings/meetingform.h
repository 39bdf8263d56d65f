#pragma once

#include "meetings/meeting.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class CalendarSource;
class MeetingRow;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The picker's content: the title field, the calendar suggestions read on request and
// the buttons that report the choice.
class MeetingForm final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int width = 468;
    static constexpr int height = 426;

    // `save` reports a choice (a title, or none for the default title); `cancel`
    // closes without one.
    MeetingForm(const QString &draft, std::shared_ptr<const CalendarSource> source,
                std::function<void(std::optional<QString>)> save, std::function<void()> cancel,
                QWidget *parent = nullptr);
    ~MeetingForm() override;

    // Starts a calendar read unless one is running.
    void showMeetings();
    // Cancels the calendar read in flight, if any.
    void stop();

    QString draft() const;
    const std::vector<Meeting> &meetings() const { return m_meetings; }
    bool loading() const { return m_loading; }
    const QString &message() const { return m_message; }
    // The calendars the last read could not read while it read others.
    const QStringList &unreadable() const { return m_unreadable; }

private:
    void useTitle();
    void applyLoad(std::optional<std::vector<Meeting>> meetings, QStringList unreadable, bool cancelled);
    void applyFailure();
    void refresh();
    void markRows();

    std::shared_ptr<const CalendarSource> m_source;
    std::function<void(std::optional<QString>)> m_save;
    std::function<void()> m_cancel;
    std::vector<Meeting> m_meetings;
    bool m_loading = false;
    QString m_message;
    QStringList m_unreadable;
    std::optional<std::stop_source> m_request;

    QLineEdit *m_field = nullptr;
    QPushButton *m_showButton = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_unreadableLabel = nullptr;
    QPushButton *m_useTitle = nullptr;
    std::vector<MeetingRow *> m_rows;
};
