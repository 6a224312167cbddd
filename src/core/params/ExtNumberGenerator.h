#pragma once

#include "app/DialogServices.h"

#include <QString>
#include <array>
#include <functional>

namespace quorvel {

class ParamTableHost;

// frmBatchNumber, "批量建立分机号码": gives the ports of an address range
// consecutive extension numbers, skipping numbers with an avoided digit at a
// ticked position. It writes InsideExt.CsCode, ExtCodeByPort (which always
// equals InsideExt) and the grid; nothing goes to the exchange, so the codes
// show as not yet on the exchange until a batch sends them and the exchange
// reports them.
class NumberGeneratorModel final : public DialogModel {
    Q_OBJECT
public:
    NumberGeneratorModel(ParamTableHost& host, int extPortCount, std::function<void(int port)> markUnsent);
    QString formName() const override { return QStringLiteral("frmBatchNumber"); }
    static QString caption() { return QStringLiteral("批量建立分机号码"); }
    static QString note();

    QString beginAddr = QStringLiteral("0");
    QString endAddr;
    QString beginNumber = QStringLiteral("8000");
    QString endNumber = QStringLiteral("8999");
    std::array<QString, 4> avoided;
    std::array<bool, 7> positions {};

    // Whether a number may be given: no ticked position k holds one of the
    // avoided digits.
    bool allowed(const QString& number) const;
    // "确认": checks (the texts trimmed first), then writes the codes and
    // closes. False: the message shown, nothing written, the dialog stays.
    bool accept();
    void cancel() { requestClose(); }

private:
    bool refuse(const QString& text);

    ParamTableHost& m_host;
    std::function<void(int)> m_markUnsent;
};

} // namespace quorvel
