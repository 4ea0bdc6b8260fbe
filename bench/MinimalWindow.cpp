// The yardsticks of start-up: minimal Qt Widgets programs started the same way as the
// program. Without arguments: one empty window of the main window's size. With "content",
// an optional number of rows N (default 50) and an optional image: the same window with the
// kinds of things the main window shows at once (a menu bar, a label, a list of N rows with
// one icon), which cost the loading of fonts and styles, and the image over it where the main
// window shows its welcome picture (the yardstick of an empty library).
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(518, 542);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("content")) {
        const int rows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
        auto* bar = new QMenuBar(&window);
        for (const char* title : {"File", "Edit", "Library", "Help"})
            bar->addMenu(QString::fromLatin1(title));
        (new QLabel(QStringLiteral("Manage Profiles"), &window))->move(10, 330);
        auto* list = new QTreeWidget(&window);
        list->setGeometry(140, 64, 371, 440);
        list->setHeaderLabels({QStringLiteral("Profiles")});
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkBlue);
        const QIcon icon(pixmap);
        QList<QTreeWidgetItem*> items;
        for (int i = 1; i <= rows; ++i) {
            auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("Profile %1").arg(i)});
            item->setIcon(0, icon);
            items.append(item);
        }
        list->addTopLevelItems(items);
        if (argc > 3) {
            auto* picture = new QLabel(&window);
            picture->setPixmap(QPixmap(QString::fromLocal8Bit(argv[3])));
            picture->setGeometry(0, 0, 519, 572);
        }
    }
    window.show();
    return app.exec();
}
