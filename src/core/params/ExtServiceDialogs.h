#pragma once

#include "app/DialogServices.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace quorvel {

class ParamTableHost;

namespace ext {
class AwaitedEchoes;
}

// The service dialogs of one extension that table 2 opens for the port of
// its current row. Each builds one "CC22" command and queues it through the
// table's host, which marks the cell until the exchange's echo writes it;
// none of them writes InsideExt.

// AskWakeTime: the wake-up time and count of a port ("叫醒时间设置").
class WakeTimeModel final : public DialogModel {
    Q_OBJECT
public:
    WakeTimeModel(ParamTableHost& host, int record, int port);
    QString formName() const override { return QStringLiteral("AskWakeTime"); }
    static QString title() { return QStringLiteral("叫醒时间设置"); }
    static QString prompt();
    int port() const { return m_port; }

    // OK with the text typed: empty cancels the wake-up ("FFFF00"); else
    // HHMM and a count of one to three digits (an eighth character is
    // ignored), hour 0-23, minute 0-59, count 0-255. False (the message shown,
    // nothing sent) keeps the dialog open.
    bool accept(const QString& text);
    // Cancel: nothing is sent.
    void cancel() { requestClose(); }

private:
    ParamTableHost& m_host;
    int m_record;
    int m_port;
};

// frmTalkLimit: the eight talk limits of a port ("通话限时"). Reports of item
// 14 for the port refresh it while it is open.
class TalkLimitModel final : public DialogModel {
    Q_OBJECT
public:
    TalkLimitModel(ParamTableHost& host, int record, int port, const QString& limits);
    QString formName() const override { return QStringLiteral("frmTalkLimit"); }
    static QString caption() { return QStringLiteral("通话限时"); }
    static const QStringList& slotLabels();
    int port() const { return m_port; }
    // Minutes of a slot 0-7 (0: no limit).
    int limit(int slot) const;
    // The sixteen hex digits of CsCallLimit as the exchange now has them.
    void setLimits(const QString& limits);
    // Double-click on a slot: the one-limit dialog frmLimitTime.
    void openSlot(int slot);
    void close() { requestClose(); }

Q_SIGNALS:
    void limitsChanged();

private:
    ParamTableHost& m_host;
    int m_record;
    int m_port;
    std::array<int, 8> m_limits {};
};

// frmLimitTime: one talk limit of a port ("…通话限制时间设置").
class LimitTimeModel final : public DialogModel {
    Q_OBJECT
public:
    LimitTimeModel(ParamTableHost& host, int record, int port, int slot);
    QString formName() const override { return QStringLiteral("frmLimitTime"); }
    QString caption() const;
    static QString hint()
    {
        return QStringLiteral("请输入要限制的时间，单位为分钟，区间为（0-255），0为不限制");
    }
    int slot() const { return m_slot; }
    // "确认": 0-255 minutes, else the range message and the dialog stays.
    bool accept(const QString& text);
    void cancel() { requestClose(); }

private:
    ParamTableHost& m_host;
    int m_record;
    int m_port;
    int m_slot;
};

// frmHotTypeSetup: the hot line of a port ("热线方式设置").
class HotTypeModel final : public DialogModel {
    Q_OBJECT
public:
    enum class Choice { Inside, Outside, Clear };
    HotTypeModel(ParamTableHost& host, int record, int port);
    QString formName() const override { return QStringLiteral("frmHotTypeSetup"); }
    static QString caption() { return QStringLiteral("热线方式设置"); }
    // "确认": Inside needs the number of an extension below ExtPortCount (an
    // empty number sends port FF); false keeps the dialog open.
    bool accept(Choice choice, const QString& number);
    void cancel() { requestClose(); }

private:
    ParamTableHost& m_host;
    int m_record;
    int m_port;
};

// frmDepositRemain: sets or adds to a port's deposit ("押金余额").
class DepositRemainModel final : public DialogModel {
    Q_OBJECT
public:
    DepositRemainModel(
        ParamTableHost& host, int record, int port, std::shared_ptr<ext::AwaitedEchoes> awaited);
    QString formName() const override { return QStringLiteral("frmDepositRemain"); }
    static QString caption() { return QStringLiteral("押金余额"); }
    // "确认": an amount 0-999; item 45 sets, item 46 adds (its echo is applied
    // once). The grid's cursor moves one row down unless on the last row.
    bool accept(bool add, const QString& amount);
    void cancel() { requestClose(); }

private:
    ParamTableHost& m_host;
    int m_record;
    int m_port;
    std::shared_ptr<ext::AwaitedEchoes> m_awaited;
};

} // namespace quorvel
