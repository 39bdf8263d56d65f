#pragma once

#include <QLabel>

// The panel's message: wrapped, selectable, and never more than four lines. A longer
// message is cut after the fourth line with an ellipsis so the panel keeps its size.
class MessageLine final : public QLabel
{
    Q_OBJECT

public:
    static constexpr int maximumLines = 4;
    // Inserted where a word too long for a line has to break (zero width space).
    static constexpr QChar wordBreak = QChar(0x200B);

    explicit MessageLine(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    const QString &message() const { return m_message; }
    // How many lines the shown text takes at the current width.
    int lines() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_message;
};
