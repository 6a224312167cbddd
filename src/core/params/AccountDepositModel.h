#pragma once

#include "app/DialogServices.h"
#include "app/Money.h"

#include <QString>
#include <optional>

namespace quorvel {

class AccTable;
class ParamTableHost;

// The deposit dialog of an account (frmAccountDeposit, "押金设置"): the
// balance the exchange keeps (CsFore) set to an amount ("设置押金：") or
// raised by one ("增加押金："). The program keeps the accumulated deposit
// (CsIniFore) beside it: a deposit adds what it puts on the balance.
//
// The PC's copy of the balance may be older than the exchange's (calls are
// charged against it), so 确认 first reads the account's balance (item 10)
// from the exchange and builds the line from the fresh value; a balance that
// cannot be read sends nothing. The accumulated deposit follows when the
// exchange echoes the line.
class AccountDepositModel final : public DialogModel {
    Q_OBJECT
public:
    enum class Option { Set, Add };
    static constexpr double kMaxAmount = 9999;
    // How long the read of the balance waits for its answer, per request.
    static constexpr double kReadWaitSec = 3.0;

    AccountDepositModel(ParamTableHost& host, AccTable& table, int account);

    QString formName() const override { return QStringLiteral("frmAccountDeposit"); }
    int account() const { return m_account; }
    Option option() const { return m_option; }
    void setOption(Option option) { m_option = option; }
    const QString& input() const { return m_input; }
    void setInput(const QString& text) { m_input = text; }

    // "确认": checks the amount, reads the balance and sends; the dialog
    // closes once the read has started. False (told why) keeps it open.
    bool confirm();
    void cancel() { requestClose(); }

    // The line and the change of the accumulated deposit for a balance.
    struct Plan {
        QString line;
        Money iniForeDelta;
    };
    static Plan plan(int account, Option option, Money amount, Money balance);
    // Sends the deposit typed for a balance the exchange has just reported
    // (what 确认 does once its read has come); false when it was refused.
    bool sendWithBalance(Money balance);

private:
    std::optional<Money> checkedAmount();

    ParamTableHost& m_host;
    AccTable& m_table;
    int m_account = 0;
    Option m_option = Option::Set;
    QString m_input;
};

} // namespace quorvel
