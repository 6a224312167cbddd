#pragma once

#include "params/ParamTable.h"

#include <QStringList>

namespace quorvel {

// Parameter table 5, "字头参数": the exchange's dialling prefix lists of
// types 0-5 (HeadNumber) and its abbreviated numbers, type 6
// (HeadDisplace), one type at a time. The exchange holds the master copy:
// a prefix is added ("CC52"), a list cleared ("CC54") or read ("CC51"), and
// only its "52" and "54" reports change the two tables.
//
// An extract is a job: the old rows stay until the first answer comes (an
// exchange that does not answer leaves the list as it was), the answers are
// taken until they stop, and the grid is filled once at the end.
class HeadTable final : public ParamTable {
public:
    static constexpr int kNumber = 5;
    static constexpr int kAbbreviatedType = 6;
    static constexpr int kTypes = 7;
    static constexpr int kPrefixMaxLength = 15;
    static constexpr int kNumberField = 16;
    // An extract ends when no answer came for this long ...
    static constexpr double kExtractQuietSec = 3.0;
    // ... or after this long at the most.
    static constexpr double kExtractBoundSec = 120.0;

    HeadTable();

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("字头参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override;
    QString keyColumn() const override;
    ParamRowSelection rowSelection() const override;
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    // ShowHeadTable: type 0 again, then its list.
    void display(ParamTableHost& host) override;
    // HeadCellAction / CommitHeadEdit: only an abbreviated number is edited.
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;

    // CurrentHeadType and its choice in the drop-down menu.
    int currentType() const { return m_type; }
    void chooseType(ParamTableHost& host, int type) const;
    // FillHeadGrid with the current type.
    void FillHeadGrid(ParamTableHost& host) const;

    // The buttons.
    void addPrefix(ParamTableHost& host) const;
    void extract(ParamTableHost& host, bool all) const;
    void clear(ParamTableHost& host, bool all) const;
    bool extracting() const { return m_extract.active; }

    static const QStringList& typeNames();

    // A "52" report: type, and either the prefix or the position and
    // number. Throws ConversionError on a line that does not decode.
    struct HeadReport {
        int type = 0;
        int position = -1; // type 6: 1-based CsIndex
        QString number;    // "F" removed; a single blank when empty
    };
    static HeadReport parseReport(const QString& line);
    // A "54" report: the type cleared, or -1 for all.
    static int parseClear(const QString& line);

    // Stores a report (HandleHeadReport / HandleHeadClear) and refills the
    // grid when table 5 is shown and no extract is collecting.
    void HandleHeadReport(ParamTableHost& host, const QString& line) const;
    void HandleHeadClear(ParamTableHost& host, const QString& line) const;

private:
    struct Extract {
        bool active = false;
        bool all = false;
        int type = 0;
        bool answered = false;
    };
    // The rows an extract replaces, deleted once its first answer comes.
    void dropExtracted(ParamTableHost& host) const;
    void fillShown(ParamTableHost& host) const;

    std::vector<ParamColumn> m_columns;
    // CurrentHeadType (the toolbar routines are const: they carry state of
    // the pane, not of the declaration).
    mutable int m_type = 0;
    mutable Extract m_extract;
};

} // namespace quorvel
