#pragma once

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace quorvel::sim {

// One finished call as the exchange bills it.
struct TicketPlan {
    enum Kind { Internal = 0, Outgoing = 1, Incoming = 2 };

    QString caller = QStringLiteral("8001");    // calling extension number, 1-8 digits
    QString account;                            // 1-4 hex digits of the dialling account; empty: none
    QString called = QStringLiteral("5551234"); // 1-24 dialled keys: 0-9, '*', '#'
    QDateTime start = QDateTime(QDate(2024, 3, 6), QTime(14, 5, 9));
    int durationSecs = 60; // 0 .. 255:59:59
    int rateFen = 30;      // rate per minute in fen, 0 .. 25599 (255.99 yuan)
    int chargeFen = 30;    // charge in fen, 0 .. 25599
    // Fields the program does not read; the exchange fills them all the same.
    int callerPort = 0xFF; // FF: none
    int trunk = 0xFF;      // FF: none (an internal call)
    Kind kind = Outgoing;
};

class TicketFactory {
public:
    static constexpr int kLineLength = 88;
    static constexpr int kMaxDurationSecs = 255 * 3600 + 59 * 60 + 59;
    static constexpr int kMaxMoneyFen = 255 * 100 + 99;

    // Empty when the ticket can be put on the wire, else what is wrong with it.
    static QString problem(const TicketPlan& plan);
    // The 88-character "65" line; plan must have no problem, serial is two characters.
    static QString line(const TicketPlan& plan, const QString& serial);

    // The serial after this one: two hex digits, 00 .. FF, wrapping.
    static QString nextSerial(const QString& serial);
    static bool isSerial(const QString& text);

    // "caller=8001 called=9876543 start=2024-03-06T14:05:09 dur=5405 rate=0.30
    // charge=1.50 acc=0080": every key optional; what is missing is random.
    // Returns false with the reason in error.
    static bool fromArguments(const QStringList& args, QRandomGenerator& rng, const QDateTime& now,
        const QStringList& extensionCodes, TicketPlan* plan, QString* error);
    static TicketPlan random(QRandomGenerator& rng, const QDateTime& now, const QStringList& extensionCodes);

    // "1.50" -> 150 fen; -1 when it is not an amount of 0 .. 255.99 with at most two decimals.
    static int parseMoney(const QString& text);
};

} // namespace quorvel::sim
