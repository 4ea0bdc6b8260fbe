// The yardsticks of start-up: minimal Qt Widgets programs started the same way as the
// program. Without arguments: one empty window of the main window's size. With "content":
// the same window with the kinds of things the main window shows at once (a menu bar, a
// label, a list of 50 rows), which cost the loading of fonts and styles.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTreeWidget>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(518, 542);
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("content")) {
        auto* bar = new QMenuBar(&window);
        for (const char* title : {"File", "Edit", "Library", "Help"})
            bar->addMenu(QString::fromLatin1(title));
        (new QLabel(QStringLiteral("Manage Profiles"), &window))->move(10, 330);
        auto* list = new QTreeWidget(&window);
        list->setGeometry(140, 64, 371, 440);
        list->setHeaderLabels({QStringLiteral("Profiles")});
        for (int i = 1; i <= 50; ++i)
            new QTreeWidgetItem(list, {QStringLiteral("Profile %1").arg(i)});
    }
    window.show();
    return app.exec();
}
