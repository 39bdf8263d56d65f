#pragma once

#include "vocabularypage.h"

#include <QObject>
#include <QPointer>

// Owns the vocabulary editor window for the life of the process. The window is made on
// the first show(); a show() that finds it closed starts the same page over (see
// VocabularyPage::reset) and shows it once the file is read, and an open window is only
// brought forward, keeping its state and sheet.
class VocabularyWindow final : public QObject
{
    Q_OBJECT

public:
    explicit VocabularyWindow(QObject *parent = nullptr);
    ~VocabularyWindow() override;

    void show();
    // The window (the page is the window's content), or null before the first show().
    VocabularyPage *window() const { return m_window; }

    // Exercises the file format and the store on a temporary folder; throws WordError
    // (test) when an expected outcome does not happen, or the unexpected error itself.
    static void selfTest();

private:
    void bringForward();

    QPointer<VocabularyPage> m_window;
};
