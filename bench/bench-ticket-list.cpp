// Memory of the ticket list view: what the ticket pane's list view
// (TicketListView, a table over a window of the list) holds over its model,
// beside a plain QTableView with a hidden vertical header and fixed row
// height, for a model of N rows and the list's ten columns.
// The model here stores nothing per row (the pane's model keeps a few
// blocks of rows around what is on screen), so the figure is the view's
// own bookkeeping.
//
// Prints "name value unit" lines.
// Usage: bench-ticket-list [--rows N]
#include "ui/tickets/TicketListView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>

namespace {

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The resident set now, in MB (Linux).
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / 1e6 : -1;
}

class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(qint64 rows)
        : m_rows(int(std::min<qint64>(rows, std::numeric_limits<int>::max())))
    { }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 10; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QString::number(qint64(index.row()) * 10 + index.column());
    }

private:
    int m_rows;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 10000000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toLongLong();
    }
    RowsModel model(rows);
    print("list_rows", double(model.rowCount()), "rows");
    // The pane's view first: memory the other frees may stay with the process.
    {
        const double before = rssMb();
        quorvel::ui::TicketListView list(&model);
        list.view()->verticalHeader()->setDefaultSectionSize(20);
        list.resize(1000, 600);
        list.show();
        QApplication::processEvents();
        list.scrollBar()->setValue(model.rowCount() / 2);
        QApplication::processEvents();
        const double after = rssMb();
        print("list_view_over_model_mb", after - before, "MB");
    }
    {
        QTableView view;
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        const double before = rssMb();
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(20);
        view.setWordWrap(false);
        view.setModel(&model);
        view.scrollTo(model.index(model.rowCount() / 2, 0));
        QApplication::processEvents();
        const double after = rssMb();
        print("plain_table_view_over_model_mb", after - before, "MB");
        print("plain_table_view_bytes_per_row", (after - before) * 1e6 / std::max(1, model.rowCount()),
            "bytes");
    }
    return 0;
}
