#include "services/WakeSettings.h"

#include "app/Conversions.h"
#include "app/InputChecks.h"
#include "app/Log.h"
#include "app/PortCounts.h"
#include "app/UiServices.h"
#include "link/SwitchLink.h"

#include <QSet>
#include <QSqlQuery>
#include <memory>

namespace quorvel {

namespace {

const QString kTitle = QStringLiteral("Quorvel程控电话交换机管理系统");
const QString kGradeRefusal = QStringLiteral("输入错误，请检查！应为分机号+等级");

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString wakePrompt()
{
    return QStringLiteral("分单分机或多分机两种格式，分别如下：\n\n单分机格式:[分机][叫醒时间]\n"
                          "多分机格式:[分机1][分机2][分机n][叫醒时间]\n\n例：要设8008的叫醒时间为7点30分\n"
                          "    则输入80080730");
}

QString gradePrompt()
{
    return QStringLiteral("分单分机或多分机两种格式，分别如下：\n\n单分机格式:[分机][等级]\n"
                          "多分机格式:[分机1][分机2][分机n][等级]\n\n例1：要设8008的等级为3级\n"
                          "     则输入80083\n例2：要设8001到8004四部分机的等级为1级\n"
                          "     则输入80018002800380041");
}

// The numbers of the head, codeLength characters each; nothing when the
// head is not a whole number of them.
std::optional<QStringList> splitCodes(const QString& head, int codeLength)
{
    if (codeLength <= 0 || head.isEmpty() || head.size() % codeLength != 0)
        return std::nullopt;
    QStringList codes;
    for (qsizetype i = 0; i < head.size(); i += codeLength)
        codes << head.mid(i, codeLength);
    return codes;
}

void addCommands(WakeSettings::Plan& plan, const QStringList& codes, const WakeSettings::PortOf& portOf,
    const std::function<QString(int port)>& lineFor)
{
    QSet<QString> seen;
    for (const QString& code : codes) {
        if (seen.contains(code))
            continue;
        seen.insert(code);
        const std::optional<int> port = portOf(code);
        if (!port) {
            plan.unknown << code;
            continue;
        }
        plan.commands.push_back({ code, lineFor(*port) });
    }
}

} // namespace

WakeSettings::WakeSettings(QSqlDatabase db, const PortCounts& counts, UiServices& ui, SwitchLink& link)
    : m_db(std::move(db))
    , m_counts(counts)
    , m_ui(ui)
    , m_link(link)
{ }

std::optional<QString> WakeSettings::wakeCommand(int port, const QString& answer, QString* refusal)
{
    const QString head = QStringLiteral("CC2218") + WordToHex(port);
    if (answer.isEmpty())
        return head + QStringLiteral("FFFF00");
    if (answer.size() < 5 || answer.size() > 8) {
        *refusal = QStringLiteral("该字符个数只能在5到8之间");
        return std::nullopt;
    }
    const QString hour = answer.left(2);
    const QString minute = answer.mid(2, 2);
    const QString count = answer.mid(4, 3);
    if (!allDigits(hour) || !allDigits(minute) || !allDigits(count) || count.toInt() > 255) {
        *refusal = QStringLiteral("叫醒时间的小时、分钟和叫醒次数都应为0到255之间的数字");
        return std::nullopt;
    }
    return head + ByteToHex(hour.toInt()) + ByteToHex(minute.toInt()) + ByteToHex(count.toInt());
}

WakeSettings::Plan WakeSettings::planQuickWake(const QString& answer, int codeLength, const PortOf& portOf)
{
    Plan plan;
    const QString text = answer.trimmed();
    if (text.isEmpty())
        return plan;
    const QString time = text.right(4);
    const QString head = text.left(text.size() - 4);
    const std::optional<QStringList> codes = text.size() > 4 ? splitCodes(head, codeLength) : std::nullopt;
    if (!codes) {
        plan.refusal
            = QStringLiteral("输入错误，请检查！应为分机号+叫醒时间，分机号码为%1位").arg(codeLength);
        return plan;
    }
    if (!allDigits(time) || time.left(2).toInt() > 23 || time.mid(2).toInt() > 59) {
        plan.refusal = QStringLiteral("输入错误，请检查！叫醒时间应为4位数字：小时00-23，分钟00-59");
        return plan;
    }
    const QString tail
        = ByteToHex(time.left(2).toInt()) + ByteToHex(time.mid(2).toInt()) + QStringLiteral("01");
    addCommands(plan, *codes, portOf,
        [&tail](int port) -> QString { return QStringLiteral("CC2218") + WordToHex(port) + tail; });
    return plan;
}

WakeSettings::Plan WakeSettings::planQuickGrade(const QString& answer, int codeLength, const PortOf& portOf)
{
    Plan plan;
    const QString text = answer.trimmed();
    if (text.isEmpty())
        return plan;
    const QString grade = text.right(1);
    const std::optional<QStringList> codes = splitCodes(text.left(text.size() - 1), codeLength);
    if (!codes) {
        plan.refusal = kGradeRefusal;
        return plan;
    }
    if (grade < QLatin1String("1") || grade > QLatin1String("8")) {
        plan.refusal = QStringLiteral("输入错误，请检查！等级应为1到8");
        return plan;
    }
    addCommands(plan, *codes, portOf, [&grade](int port) -> QString {
        return QStringLiteral("CC2203") + WordToHex(port) + QLatin1Char('0') + grade;
    });
    return plan;
}

std::optional<int> WakeSettings::portOf(const QString& code) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT CsIndex FROM InsideExt WHERE CsCode = ? ORDER BY CsIndex LIMIT 1"));
    q.addBindValue(code);
    if (q.exec() && q.next())
        return q.value(0).toInt();
    return std::nullopt;
}

void WakeSettings::AskWakeTime(int port)
{
    const std::optional<QString> answer = m_ui.inputBox(
        QStringLiteral(
            "请输入叫醒时间和叫醒次数（格式为HHMMTT/小时分钟叫醒次数，比如112354，表示为11点23分叫醒次数为"
            "54次，叫醒次数为255则不限次数，若要取消叫醒服务，则删除所有字符即可）"),
        QStringLiteral("叫醒时间设置"));
    QString refusal;
    const std::optional<QString> line = wakeCommand(port, answer.value_or(QString()), &refusal);
    if (!line) {
        m_ui.messageBox(MsgIcon::Information, kTitle, refusal);
        return;
    }
    m_link.SendCommand(*line);
}

void WakeSettings::QuickWakeInput()
{
    const std::optional<QString> answer = m_ui.inputBox(wakePrompt(), QStringLiteral("分机叫醒快速设置"));
    if (!answer || answer->trimmed().isEmpty())
        return;
    runPlan(QStringLiteral("分机叫醒快速设置"),
        planQuickWake(*answer, m_counts.ExtCodeLength, [this](const QString& c) { return portOf(c); }));
}

void WakeSettings::QuickGradeInput()
{
    const std::optional<QString> answer = m_ui.inputBox(gradePrompt(), QStringLiteral("分机等级快速设置"));
    if (!answer || answer->trimmed().isEmpty())
        return;
    runPlan(QStringLiteral("分机等级快速设置"),
        planQuickGrade(*answer, m_counts.ExtCodeLength, [this](const QString& c) { return portOf(c); }));
}

void WakeSettings::runPlan(const QString& caption, const Plan& plan)
{
    if (!plan.refusal.isEmpty()) {
        m_ui.messageBox(MsgIcon::None, kTitle, plan.refusal);
        return;
    }
    UiServices& ui = m_ui;
    const QStringList unknown = plan.unknown;
    auto tell = [&ui, caption, unknown](const QStringList& unconfirmed) {
        QStringList parts;
        if (!unknown.isEmpty())
            parts << QStringLiteral("以下分机号码不存在，未设置：") + unknown.join(QStringLiteral("、"));
        if (!unconfirmed.isEmpty())
            parts << QStringLiteral("以下分机交换机未确认：") + unconfirmed.join(QStringLiteral("、"));
        if (!parts.isEmpty())
            ui.showNotice(MsgIcon::Warning, caption, parts.join(QLatin1Char('\n')));
    };
    if (plan.commands.empty()) {
        tell({});
        return;
    }
    auto unconfirmed = std::make_shared<QStringList>();
    LinkJob job(caption);
    for (const Plan::Command& c : plan.commands) {
        const QString code = c.code;
        job.sendAndConfirm(c.line, [unconfirmed, code](bool ok) {
            if (!ok)
                *unconfirmed << code;
        });
    }
    // Cancelled (the progress window closed): the rest were not sent.
    job.finally(LinkJob().run([tell, unconfirmed] { tell(*unconfirmed); }));
    if (const std::optional<QString> refused = m_link.jobs().start(std::move(job)))
        m_ui.messageBox(MsgIcon::Information, kTitle, *refused);
}

} // namespace quorvel
