#pragma once

#include "params/ParamTable.h"

#include <QHash>
#include <QString>
#include <memory>
#include <set>

namespace quorvel {

class TalkLimitModel;

namespace ext {

// Commands whose echo must be applied once per command sent: an addition to
// a deposit (item 46) and the zero balance that ends deposit mode (item 45).
// A retry or a duplicated line brings the same echo again; only as many
// echoes are applied as commands were sent.
class AwaitedEchoes {
public:
    void expect(const QString& line) { ++m_lines[line.trimmed().toUpper()]; }
    // True (and the command forgotten) when the line was awaited.
    bool take(const QString& line);
    bool awaits(const QString& line) const { return m_lines.value(line.trimmed().toUpper()) > 0; }

private:
    QHash<QString, int> m_lines;
};

} // namespace ext

// Parameter table 2, "分机参数": one row per extension port below
// ExtPortCount (InsideExt), 55 columns. Every setting goes to the exchange
// as a "CC22" command and reaches the grid and InsideExt only through the
// exchange's "22" echo or "21" range answer; the user information and the
// accumulated deposit are the program's own and are written at once.
// Every CsCode stored also goes into ExtCodeByPort.
class ExtTable final : public ParamTable {
public:
    static constexpr int kNumber = 2;
    static constexpr int kColumns = 55;
    // Codes made by the number generator that the exchange does not have yet.
    static constexpr FlexColor kUnsentFore = FlexColor::rgb(255, 0, 0);

    explicit ExtTable(ParamTableContext context = {});
    ~ExtTable() override;

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("分机参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    int headerHeight() const override { return 1800; }
    QString dbTable() const override { return QStringLiteral("InsideExt"); }
    ParamRowSelection rowSelection() const override;
    bool followsCounts() const override { return true; }
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    void display(ParamTableHost& host) override;
    // ExtCellAction / CommitExtEdit.
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;
    // mnuExtAttribute (column 7) and mnuDoNotDisturb (column 36).
    ParamPopupMenu popupMenu(int record, int col) const override;
    void popupChosen(ParamTableHost& host, int record, int col, int entry) override;
    // ShowExtTooltip.
    ParamTip toolTip(int col) const override;

    // "查找分机": asks for a number and makes its row current.
    void findExtension(ParamTableHost& host) const;
    // "批建号码": the number generator frmBatchNumber.
    void openNumberGenerator(ParamTableHost& host) const;

    // The port of a record (grid column 0 of its row), or -1.
    static int portOf(ParamTableHost& host, int record);

    ext::AwaitedEchoes& awaited() { return *m_awaited; }
    // Ports whose code the generator wrote but the exchange has not reported.
    const std::set<int>& unsentCodes() const { return *m_unsent; }
    void markUnsent(int port) { m_unsent->insert(port); }
    // The open talk-limit dialog, refreshed by every item 14 report.
    void setOpenTalkLimit(std::weak_ptr<TalkLimitModel> model) { *m_talkLimit = std::move(model); }

    // The extension number the operator typed for a port, checked: digits
    // only, 1-7 of them, and no other port in InsideExt has it. Shows the
    // message and returns false otherwise.
    static bool checkCode(ParamTableHost& host, int port, const QString& code);

private:
    void afterReport(
        ParamTableHost& host, const QString& line, const std::vector<ParamCellUpdate>& written) const;

    ParamTableContext m_context;
    std::vector<ParamColumn> m_columns;
    std::shared_ptr<ext::AwaitedEchoes> m_awaited;
    std::shared_ptr<std::set<int>> m_unsent;
    std::shared_ptr<std::weak_ptr<TalkLimitModel>> m_talkLimit;
};

} // namespace quorvel
