// Quon's entry: one running copy per user; a second launch reopens the first one's main window.
#include "App/QuonApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quon"));
    QApplication::setApplicationVersion(QStringLiteral(QUON_VERSION));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    if (QuonApp::reachRunningInstance()) return 0;
    QuonApp quon;
    return QApplication::exec();
}
