#include "params/AccountDepositModel.h"

#include "app/ConversionError.h"
#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "db/SqlAccess.h"
#include "db/SqlValues.h"
#include "link/LinkJob.h"
#include "link/RangeRead.h"
#include "params/AccItems.h"
#include "params/AccTable.h"
#include "params/DialogCommands.h"

#include <memory>

namespace quorvel {

namespace {

QString title()
{
    return QString::fromUtf8(kProgramTitle);
}

Money storedBalance(ParamTableHost& host, int account)
{
    return db::toMoney(db::readValue(host.switchDb(), QStringLiteral("Account"), QStringLiteral("CsIndex"),
        account, QStringLiteral("CsFore"))
                           .value_or(QVariant()));
}

// Sends the deposit for the balance the exchange just reported and says what
// the accumulated deposit becomes on its echo; false (told) when the sum does
// not fit the exchange's field.
bool sendDeposit(ParamTableHost& host, AccTable& table, int account, AccountDepositModel::Option option,
    Money amount, Money balance, QString* sent)
{
    AccountDepositModel::Plan p;
    try {
        p = AccountDepositModel::plan(account, option, amount, balance);
    } catch (const ConversionError& e) {
        qCWarning(lcParams) << "deposit of account" << account << "not sent:" << e.message();
        host.ui().messageBox(
            MsgIcon::Information, title(), QStringLiteral("押金余额超出范围，押金没有设置。"));
        return false;
    }
    AccTable::IniForeChange change;
    change.delta = p.iniForeDelta;
    table.expectIniFore(p.line, change);
    host.sendEdit(account, AccTable::kForeCol, p.line);
    *sent = p.line;
    return true;
}

} // namespace

AccountDepositModel::AccountDepositModel(ParamTableHost& host, AccTable& table, int account)
    : m_host(host)
    , m_table(table)
    , m_account(account)
{ }

AccountDepositModel::Plan AccountDepositModel::plan(int account, Option option, Money amount, Money balance)
{
    // Setting the balance puts (amount - balance) on it; adding puts amount.
    const Money onBalance = option == Option::Set ? amount : balance + amount;
    const Money delta = option == Option::Set ? amount - balance : amount;
    return { QStringLiteral("CC321000") + ByteToHex(account) + SignedMoneyToHex(onBalance), delta };
}

std::optional<Money> AccountDepositModel::checkedAmount()
{
    // A typo is refused: it never sets the balance to 0.
    const auto n = numberFromText(m_input);
    const auto money = n ? moneyFromDouble(*n) : std::nullopt;
    if (!money || *n < 0 || *n > kMaxAmount) {
        m_host.ui().messageBox(MsgIcon::Information, title(), QStringLiteral("参数只能在0到9999之间"));
        return std::nullopt;
    }
    return money;
}

bool AccountDepositModel::sendWithBalance(Money balance)
{
    const auto amount = checkedAmount();
    QString line;
    return amount && sendDeposit(m_host, m_table, m_account, m_option, *amount, balance, &line);
}

bool AccountDepositModel::confirm()
{
    const auto amount = checkedAmount();
    if (!amount || !dialogLinkUpOrTell(m_host))
        return false;
    ParamTableHost* host = &m_host;
    AccTable* table = &m_table;
    const int account = m_account;
    const Option option = m_option;
    const Money typed = *amount;
    auto whole = std::make_shared<bool>(false);

    RangeRead read;
    read.code = QStringLiteral("CC30");
    read.item = 10;
    read.first = account;
    read.last = account;
    read.width = acc::AccItemWidth(10);
    read.answerWaitSec = kReadWaitSec;
    LinkJob job(QStringLiteral("押金设置"));
    job.showProgress(false);
    job.append(read.steps({}, [whole](bool w) { *whole = w; }));
    job.run([host, table, account, option, typed, whole] {
        if (!*whole) {
            host->ui().messageBox(MsgIcon::Information, title(),
                QStringLiteral("没有读到帐号%1的押金余额，押金没有设置。").arg(account + 1));
            return;
        }
        QString line;
        sendDeposit(*host, *table, account, option, typed, storedBalance(*host, account), &line);
    });
    if (m_host.startJob(std::move(job)))
        return false;
    requestClose();
    return true;
}

} // namespace quorvel
