#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quon"));
    window.resize(1280, 820);
    window.setMinimumSize(960, 620);
    window.show();
    return app.exec();
}
