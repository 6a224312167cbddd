#pragma once

#include "app/Money.h"
#include "params/ParamTable.h"

#include <map>
#include <memory>

namespace quorvel {

class AccountDepositModel;
class RoamRangeModel;

// Parameter table 3, "帐号参数": the dialling accounts in use (Account, rows
// below AccountCount), one row each. The exchange reports one setting of one
// account in a "32" line (the echo of "CC32") and one setting of a run of
// accounts in a "31" line (the answer to "CC30"); both always write Account,
// the grid only while the table is shown. The user information and the
// accumulated deposit (CsInfo, CsIniFore) are the program's own: the grid
// writes them at once. The accumulated deposit follows a deposit or a
// cancelled deposit mode only when the exchange echoes the command.
class AccTable final : public ParamTable {
public:
    static constexpr int kNumber = 3;
    static constexpr int kRoamCol = 4;
    static constexpr int kPassCol = 6;
    static constexpr int kModeCol = 7;
    static constexpr int kIniForeCol = 8;
    static constexpr int kForeCol = 9;

    explicit AccTable(ParamTableContext context = {});
    ~AccTable() override;

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("帐号参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    int headerHeight() const override { return 600; }
    QString dbTable() const override { return QStringLiteral("Account"); }
    ParamRowSelection rowSelection() const override;
    bool followsCounts() const override { return true; }
    std::vector<ParamToolButton> toolbar() const override;
    std::vector<ParamReport> reports() const override;

    // AccCellAction: the password and deposit-mode questions and the two
    // dialogs besides the declaration's kinds.
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    // CommitAccEdit: the program's own columns are written at once.
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;

    // HandleAccReport ("32") and HandleAccRangeReport ("31").
    std::vector<ParamCellUpdate> HandleAccReport(const QString& line) const;
    std::vector<ParamCellUpdate> HandleAccRangeReport(const QString& line) const;
    std::optional<ParamCellUpdate> StoreAccRangeValue(int account, int item, const QString& value) const;

    // The accumulated deposit of the account changes when the exchange
    // echoes exactly this line: by delta, or back to 0 (reset). Each
    // expectation is met by one echo.
    struct IniForeChange {
        bool reset = false;
        Money delta;
    };
    void expectIniFore(const QString& echo, IniForeChange change);

    // The two dialogs of the grid (frmRoamRangeSetup, frmAccountDeposit);
    // the model, also when no form could show it.
    std::shared_ptr<RoamRangeModel> openRoamRange(ParamTableHost& host, int account, const QString& cellText);
    std::shared_ptr<AccountDepositModel> openDeposit(ParamTableHost& host, int account);

private:
    void askCancelDeposit(ParamTableHost& host, int record);

    ParamTableContext m_context;
    std::vector<ParamColumn> m_columns;
    mutable std::multimap<QString, IniForeChange> m_iniFore;
};

} // namespace quorvel
