// Quon's entry: one running copy per user; a second launch reopens the first one's main window.
#include "App/QuonApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quon"));
    QApplication::setApplicationVersion(QStringLiteral(QUON_VERSION));
    // Every text is Spanish, the toolkit's own dialogs and context menus included.
    QTranslator toolkit;
    if (toolkit.load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkit);
    if (QuonApp::reachRunningInstance()) return 0;
    QuonApp quon;
    quon.endProcess(QApplication::exec());
}
