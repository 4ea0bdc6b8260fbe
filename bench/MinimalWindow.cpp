// The yardstick of start-up: a minimal Qt Widgets program that shows one empty window of the
// main window's size, started the same way as the program.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(518, 542);
    window.show();
    return app.exec();
}
