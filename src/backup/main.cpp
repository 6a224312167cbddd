// Quorvelbak: backs up, restores and compacts Switch.db and bill.db while
// Quorvel is closed. The tool itself comes with its own work; until then it
// says so and ends.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Quorvelbak"), QStringLiteral("备份恢复工具尚未提供。"));
    return 0;
}
