#pragma once

#include <QObject>
#include <QStringList>

namespace quorvel {

// Which parameter table the parameter pane shows (CurrentParaTable, 0 for
// none), and the names of the dialling prefix types (HeadTypeNames) the
// prefix and rate tables show. Report handlers read the table shown to
// decide whether the grid is theirs to write; the pane listens to
// currentParaTableChanged.
class ParamTableState : public QObject {
    Q_OBJECT
public:
    explicit ParamTableState(QObject* parent = nullptr);

    int CurrentParaTable() const { return m_current; }
    void setCurrentParaTable(int table);

    const QStringList& HeadTypeNames() const { return m_headTypeNames; }

Q_SIGNALS:
    void currentParaTableChanged(int table);

private:
    int m_current = 0;
    QStringList m_headTypeNames;
};

} // namespace quorvel
