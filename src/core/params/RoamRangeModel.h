#pragma once

#include "app/DialogServices.h"

#include <QString>

namespace quorvel {

class ParamTableHost;

// The roaming dialog of an account (frmRoamRangeSetup, "漫游范围设置"):
// where the account may be used. "全局漫游" at every extension, "组内漫游："
// within a group (0-254), "固定分机：" only at one extension. 确认 queues
// item 04 of the account; the exchange's echo changes the grid.
class RoamRangeModel final : public DialogModel {
    Q_OBJECT
public:
    enum class Option { Global, Group, Extension };

    // sIn is the roaming cell's text when the dialog opens.
    RoamRangeModel(ParamTableHost& host, int account, const QString& sIn);

    QString formName() const override { return QStringLiteral("frmRoamRangeSetup"); }
    int account() const { return m_account; }
    Option option() const { return m_option; }
    void setOption(Option option) { m_option = option; }
    // txtInput: the group number or the extension number.
    const QString& input() const { return m_input; }
    void setInput(const QString& text) { m_input = text; }

    // "确认": the line queued and the dialog closed, or false (told why) and
    // the dialog stays with the entry selected.
    bool confirm();
    // "取消" or the close box: nothing is sent.
    void cancel() { requestClose(); }

    // The line of a choice: "CC320400" + account + value.
    static QString roamLine(int account, const QString& value);

private:
    ParamTableHost& m_host;
    int m_account = 0;
    Option m_option = Option::Global;
    QString m_input;
};

} // namespace quorvel
