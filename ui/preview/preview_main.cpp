// morvex-preview FILE.cls [xy|xz|yz|iso]: the trajectory window on its own, for
// looking at a CLS file without the dialog and for the screenshot script.
#include <cstdio>

#include <QApplication>
#include <QComboBox>

#include "trajectory_wnd.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: morvex-preview FILE.cls [xy|xz|yz|iso]\n", stderr);
        return 2;
    }
    CTrajectoryWnd window;
    if (args.size() > 2) {
        auto* views = window.findChild<QComboBox*>(QStringLiteral("view"));
        const int index = QStringList{"xy", "xz", "yz", "iso"}.indexOf(args[2].toLower());
        if (views != nullptr && index >= 0) views->setCurrentIndex(index);
    }
    window.LoadCls(args[1]);
    window.show();
    return app.exec();
}
