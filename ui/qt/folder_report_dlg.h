// The final list of a folder run: the folder and the counts above, the tapes
// converted, kept, not converted, stopped and not started below, with each
// tape's warnings and errors; a long list scrolls both ways and the window can
// be made larger.
#pragma once

#include <QDialog>

#include "folder_run.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CFolderReportDlg : public QDialog {
    Q_OBJECT
public:
    CFolderReportDlg(const CFolderOutcome& outcome, QWidget* parent = nullptr);

    QLabel* Summary() const { return m_summary; }
    QPlainTextEdit* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLabel* m_summary;
    QPlainTextEdit* m_list;
    QPushButton* m_ok;
};
