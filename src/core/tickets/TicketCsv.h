#pragma once

#include "app/CsvText.h"
#include "tickets/TicketFilter.h"
#include "tickets/TicketScan.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;

namespace quorvel {

// The kinds of the ten columns of the ticket export: 流水号, 时长, 费率 and
// 话费 are the program's numbers; 主叫, 帐号, 被叫, 被叫地址, 类型 and 通话时间
// are texts from the exchange and the tables (被叫 is written after "'" in
// any case).
const std::vector<CsvCell>& ticketCsvColumns();

// Writes the ticket list of the condition (header line first) to out in
// GBK, streamed from the query in ID order, split by ID over ctx.threads
// connections. Progress counts pieces.
bool writeTicketCsv(const ScanContext& ctx, const TicketCondition& c, const QStringList& typeNames,
    QIODevice& out, qint64& rowsWritten, QString& error);
// Writes lines of grid cells (the caller summary) in GBK, column i of the
// kind columns[i].
bool writeGridCsv(const std::vector<QStringList>& rows, const std::vector<CsvCell>& columns, QIODevice& out,
    QString& error);

// Saves through a temporary file beside path that replaces path only when
// everything was written: a failed or cancelled export leaves no file (and
// an earlier file of that name as it was). openRefused is set when path
// exists and cannot be written ("文件已打开，不能保存！").
bool saveFileAtomically(const QString& path, const std::function<bool(QIODevice&, QString&)>& write,
    QString& error, bool& openRefused);

} // namespace quorvel
