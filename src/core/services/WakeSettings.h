#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class SwitchLink;
class UiServices;
struct PortCounts;

// Setting wake-up times and calling grades from the operator's answers: one
// extension's wake-up from the extension table, and the two quick inputs of
// the ribbon that set many extensions in one go.
//
// The commands:
//   "CC2218" + port (4 hex) + hour + minute + count (a byte each)   wake-up;
//            hour and minute FF with count 00 cancel it, count FF: no limit
//   "CC2203" + port (4 hex) + "0" + grade                           calling grade
class WakeSettings {
public:
    // The port of the extension whose number is exactly this (InsideExt).
    using PortOf = std::function<std::optional<int>(const QString& code)>;

    // What an answer of a quick input comes to: the commands to send (one
    // per extension, in the order typed), the numbers no extension has, or
    // the reason the whole answer is refused (nothing is sent then).
    struct Plan {
        struct Command {
            QString code;
            QString line;
        };
        std::vector<Command> commands;
        QStringList unknown;
        QString refusal;
    };

    WakeSettings(QSqlDatabase db, const PortCounts& counts, UiServices& ui, SwitchLink& link);

    // The wake-up command for one port from the answer "HHMMTT" (hour,
    // minute, one to three digits of count; an eighth character is ignored).
    // An empty answer cancels the service. Otherwise nothing when the answer
    // is refused, with the reason in *refusal.
    static std::optional<QString> wakeCommand(int port, const QString& answer, QString* refusal);

    // The quick wake-up answer: extension numbers of exactly codeLength
    // characters each, then the four-digit time HHMM. Each extension gets
    // one wake-up call at that time, once however often it was typed.
    static Plan planQuickWake(const QString& answer, int codeLength, const PortOf& portOf);
    // The quick grade answer: extension numbers of codeLength characters,
    // then the grade 1-8 as one digit.
    static Plan planQuickGrade(const QString& answer, int codeLength, const PortOf& portOf);

    // AskWakeTime: asks for one port's wake-up time and queues its command.
    void AskWakeTime(int port);
    // The ribbon's two quick inputs: ask, then send each command confirmed
    // by the exchange's echo as a job; afterwards the operator is told which
    // numbers were unknown and which commands went unconfirmed.
    void QuickWakeInput();
    void QuickGradeInput();

    // The port of an extension number in InsideExt.
    std::optional<int> portOf(const QString& code) const;

private:
    void runPlan(const QString& caption, const Plan& plan);

    QSqlDatabase m_db;
    const PortCounts& m_counts;
    UiServices& m_ui;
    SwitchLink& m_link;
};

} // namespace quorvel
