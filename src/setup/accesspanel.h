#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class SetupButton;
class SetupSwitch;
class SymbolView;
class Voice;
class VoiceSetup;

// The setup window's content: the four permissions with their state and an "Allow"
// button each, the open-at-login switch, a field to try dictation once everything it
// needs is granted, and the buttons to retry the shortcut and to close the window.
// Fixed at 455 wide; it follows the controller and the setup object as they change.
class AccessPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 455;
    static constexpr int messageLines = 3;

    AccessPanel(Voice &voice, VoiceSetup &setup, QWidget *parent = nullptr);

    // Shows what the two objects hold now; runs on every change of either.
    void present();
    // The height the content needs at the fixed width.
    QSize sizeHint() const override;
    // `text` cut to at most `lines` lines of `width` pixels in `font`, the last one
    // ending in "…" when something was left out.
    static QString clamp(const QString &text, const QFont &font, int width, int lines);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row
    {
        SymbolView *symbol = nullptr;
        SetupButton *allow = nullptr;
        QString pane;
    };

    QWidget *permissionBox();
    QWidget *permissionRow(const QString &title, const QString &subtitle, const QString &pane);
    void retryShortcut();
    void switchLogin(bool on);

    QPointer<Voice> m_voice;
    QPointer<VoiceSetup> m_setup;
    QList<Row> m_rows;
    QWidget *m_missing = nullptr;
    SetupSwitch *m_login = nullptr;
    SetupButton *m_review = nullptr;
    QWidget *m_testArea = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_test = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_altGr = nullptr;
    QLabel *m_message = nullptr;
    SetupButton *m_retry = nullptr;
    SetupButton *m_done = nullptr;
};
