#pragma once

#include "spelling.h"

#include <QAbstractButton>

// One list row: the preferred spelling over its aliases, and a pencil. The whole row
// is the button that opens the word for editing.
class WordRow final : public QAbstractButton
{
    Q_OBJECT

public:
    WordRow(qsizetype index, Spelling word, QWidget *parent = nullptr);

    qsizetype index() const { return m_index; }
    const Spelling &word() const { return m_word; }
    // The secondary line: the aliases, or a note that only capitalization is corrected.
    QString detail() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qsizetype m_index;
    Spelling m_word;
};
