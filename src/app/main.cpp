// Quorvel: the main program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Quorvel程控电话交换机管理系统"));
    w.show();
    return app.exec();
}
