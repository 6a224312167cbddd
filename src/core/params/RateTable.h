#pragma once

#include "app/Money.h"
#include "params/ParamTable.h"

#include <QStringList>

namespace quorvel {

// Parameter table 8, "主机费率参数": the exchange's rate table (PabxFee), one
// tariff per dialled prefix. The exchange prices the calls with its own copy;
// this one is edited here and uploaded. Each row carries a State: 0 in step
// with the exchange, 1 changed here and to be uploaded, 2 marked for
// deletion. An edit is stored at once with State 1 (a name alone is never
// sent and keeps its State); "费率下传" sends states 1 and 2, and only the
// exchange's "72" and "74" reports bring a row back to 0 or remove it.
//
// The first five rows in table order are the default prefixes: their prefix,
// name and type stay and they cannot be deleted; their tariff can change.
//
// On the line the prefix type is a hex byte both ways (types 10 and 11 go out
// as "0A" and "0B" and come back as 10 and 11).
class RateTable final : public ParamTable {
public:
    static constexpr int kNumber = 8;
    static constexpr int kDefaultRows = 5;
    static constexpr int kPrefixCol = 1;
    static constexpr int kNameCol = 2;
    static constexpr int kTypeCol = 3;
    static constexpr int kStateCol = 11;
    static constexpr int kPrefixLength = 16;
    // "费率提取" ends when no report came for this long, or after the bound.
    static constexpr double kFetchQuietSec = 3.0;
    static constexpr double kFetchBoundSec = 120.0;
    // The upload's pace: one line every 60 ms.
    static constexpr double kUploadPauseSec = 0.06;
    static constexpr FlexColor kGrey = FlexColor::rgb(192, 192, 192);

    RateTable();

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("主机费率参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("PabxFee"); }
    QString keyColumn() const override { return QStringLiteral("HeadStr"); }
    ParamRowSelection rowSelection() const override;
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    // RateCellAction / CommitRateEdit / HeadTypeChosen (a choice of the type
    // list arrives as a commit of the type column).
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;

    // The buttons.
    void addRow(ParamTableHost& host) const;
    void deleteRow(ParamTableHost& host) const;
    void upload(ParamTableHost& host) const;
    void fetch(ParamTableHost& host) const;
    bool fetching() const { return m_fetch.active; }

    static const QStringList& headTypeNames();
    static QString headTypeName(int code);

    // The upload line of a stored row ("CC7200"/"CC7400" + fields 7-46), or
    // nothing with the reason when a value cannot be encoded.
    struct UploadLine {
        QString line;
        QString problem;
    };
    static UploadLine uploadLine(const QSqlRecord& row);
    // Every row in state 1 or 2 in table order: its line, or its problem.
    static std::vector<UploadLine> uploadLines(QSqlDatabase db);

    // A "72" report, decoded (throws ConversionError when a field is no hex).
    struct Tariff {
        QString prefix;
        int type = 0;
        int addPercent = 0;
        int firstTimes = 0;
        Money firstRation;
        int timeLen = 0;
        Money timeRation;
        Money handFee;
        Money addFee;
    };
    static Tariff parseReport(const QString& line);
    // The prefix of a "74" report.
    static QString parseDeleted(const QString& line);

    // HandleRateReport / HandleRateDeleted: the database, and the grid while
    // table 8 is shown.
    void HandleRateReport(ParamTableHost& host, const QString& line) const;
    void HandleRateDeleted(ParamTableHost& host, const QString& line) const;

private:
    struct Fetch {
        bool active = false;
        int kept = 0;
    };
    int gridRowOf(const FlexGrid& grid, const QString& prefix) const;
    void fillRow(FlexGrid& grid, int row, const QSqlRecord& record) const;
    void markChanged(FlexGrid& grid, int row) const;

    std::vector<ParamColumn> m_columns;
    mutable Fetch m_fetch;
};

} // namespace quorvel
