// The application object: prepares Qt and runs the main dialog until it is cancelled.
#pragma once

#include <QApplication>

class CRecoderApp : public QApplication {
    Q_OBJECT
public:
    CRecoderApp(int& argc, char** argv);

    // Runs the main dialog modally; when it ends the program ends. Returns false,
    // as there is no message loop to start after the dialog.
    bool InitInstance();

    // Hidden aid for screenshots: open the About box over the dialog at start.
    void SetShowAboutAtStart(bool show) { m_showAbout = show; }

private:
    bool m_showAbout = false;
};
