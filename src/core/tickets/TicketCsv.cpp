#include "tickets/TicketCsv.h"

#include "app/FileErrorText.h"
#include "app/TextCodec.h"
#include "db/SqlValues.h"
#include "tickets/TicketCells.h"
#include "tickets/TicketScanPlan.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cerrno>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// The same columns with the texts as their stored UTF-8 bytes. Scans that
// read every row take them so: the engine's conversion of a text for the
// driver allocates under the one lock of the whole process, and connections
// reading side by side would queue on it.
QString ticketBytes(const TicketSource& s)
{
    QStringList cols { QStringLiteral("ID") };
    for (const char* text : { "Caller", "Acc", "Recver", "Dest" })
        cols << s.bytes(QLatin1String(text));
    cols << QStringLiteral("TShCls") << s.bytes(s.timeText(QStringLiteral("StartTime")))
         << QStringLiteral("TimeLen") << QStringLiteral("NULL") << s.money(QStringLiteral("Feeratio"))
         << s.money(QStringLiteral("Total"));
    return cols.join(QStringLiteral(", "));
}

// Writes the CSV line of a ticket row straight into GBK bytes, the same
// bytes as csvLine(ticketCells(row), ticketCsvColumns(), 3) encoded: ASCII
// fields are copied (after the apostrophe of a formula's first character),
// the few distinct texts in Chinese (destinations, type names) are encoded
// once and kept.
class CsvTicketEncoder {
public:
    explicit CsvTicketEncoder(const QStringList& typeNames)
    {
        for (const QString& n : typeNames)
            m_types << encodeField(n, false);
    }

    void append(QByteArray& out, const QSqlQuery& q)
    {
        out += QByteArray::number(q.value(0).toLongLong());
        out += ',';
        text(out, q.value(1).toByteArray(), false, false);
        text(out, q.value(2).toByteArray(), false, false);
        text(out, q.value(3).toByteArray(), true, false);
        text(out, q.value(4).toByteArray(), false, true);
        const int type = q.value(5).toInt();
        out += type >= 0 && type < m_types.size() ? m_types.at(type)
                                                  : encodeField(QString::number(type), false);
        out += ',';
        text(out, q.value(6).toByteArray(), false, false);
        const qint64 secs = q.value(7).toLongLong();
        if (secs < 0)
            out += QByteArray::number(secs);
        else
            appendHms(out, secs);
        out += ',';
        appendMoney(out, db::toMoney(q.value(9)));
        out += ',';
        appendMoney(out, db::toMoney(q.value(10)));
        out += ",\r\n";
    }

private:
    static QByteArray encodeField(const QString& s, bool apostrophe)
    {
        return toAnsi(csvField(apostrophe ? QLatin1Char('\'') + s : s, CsvCell::Text));
    }

    // A stored text, given as its UTF-8 bytes.
    void text(QByteArray& out, const QByteArray& utf8, bool apostrophe, bool keep)
    {
        bool plain = true;
        for (char ch : utf8) {
            const auto u = static_cast<unsigned char>(ch);
            if (u >= 0x80 || u == ',' || u == '"' || u == '\n' || u == '\r') {
                plain = false;
                break;
            }
        }
        if (plain) {
            if (apostrophe || (!utf8.isEmpty() && csvFormulaLead(char16_t(utf8.front()))))
                out += '\'';
            out += utf8;
        } else if (keep) {
            auto it = m_kept.constFind(utf8);
            if (it == m_kept.constEnd()) {
                if (m_kept.size() > 4096)
                    m_kept.clear();
                it = m_kept.insert(utf8, encodeField(QString::fromUtf8(utf8), apostrophe));
            }
            out += *it;
        } else {
            out += encodeField(QString::fromUtf8(utf8), apostrophe);
        }
        out += ',';
    }

    static void two(QByteArray& out, qint64 v)
    {
        if (v < 10)
            out += '0';
        out += QByteArray::number(v);
    }

    static void appendHms(QByteArray& out, qint64 secs)
    {
        two(out, secs / 3600);
        out += ':';
        two(out, secs % 3600 / 60);
        out += ':';
        two(out, secs % 60);
    }

    // Two decimals, halves away from zero, as FormatMoney.
    static void appendMoney(QByteArray& out, Money m)
    {
        qint64 h = m.units / 100;
        const qint64 r = m.units % 100;
        if (r >= 50)
            ++h;
        else if (r <= -50)
            --h;
        if (h < 0) {
            out += '-';
            h = -h;
        }
        out += QByteArray::number(h / 100);
        out += '.';
        two(out, h % 100);
    }

    QList<QByteArray> m_types;
    QHash<QByteArray, QByteArray> m_kept;
};

} // namespace

const std::vector<CsvCell>& ticketCsvColumns()
{
    using enum CsvCell;
    static const std::vector<CsvCell> columns { Number, Text, Text, Text, Text, Text, Text, Number, Number,
        Number };
    return columns;
}

bool writeTicketCsv(const ScanContext& ctx, const TicketCondition& c, const QStringList& typeNames,
    QIODevice& out, qint64& rowsWritten, QString& error)
{
    rowsWritten = 0;
    auto put = [&](const QByteArray& bytes) {
        errno = 0;
        if (out.write(bytes) == bytes.size())
            return true;
        error = fileErrorText(out, errno);
        return false;
    };
    if (!put(toAnsi(csvLine(ticketGridHeaders(), ticketCsvColumns(), 3))))
        return false;
    IdRange range;
    if (!scanRange(ctx, c, range, error))
        return false;
    const QString sql = QStringLiteral("SELECT ") + ticketBytes(ctx.source) + QStringLiteral(" FROM Bill")
        + pieceWhere(ctx.source, c) + QStringLiteral(" ORDER BY ID");

    if (c.hasNumber) {
        // The number's index finds the rows; one query, written as it goes.
        CsvTicketEncoder enc(typeNames);
        QSqlQuery q(ctx.db);
        if (range.first > range.last)
            return true;
        if (!runSelect(q, sql, pieceValues(range, c), error))
            return false;
        QByteArray bytes;
        while (q.next()) {
            enc.append(bytes, q);
            ++rowsWritten;
            if ((rowsWritten & 4095) == 0) {
                if (ctx.cancelled() || !put(bytes))
                    return false;
                bytes.clear();
                ctx.report(rowsWritten, 0);
            }
        }
        return put(bytes);
    }

    const std::vector<IdRange> pieces = scanPieces(range, c, ctx.threads, true);
    const int threads = std::max(1, ctx.threads);
    // Pieces are formatted a batch at a time, one per thread, and written
    // in ID order.
    std::vector<QByteArray> batch(static_cast<size_t>(threads));
    std::vector<qint64> batchRows(static_cast<size_t>(threads));
    for (size_t first = 0; first < pieces.size(); first += size_t(threads)) {
        const int n = int(std::min(pieces.size() - first, size_t(threads)));
        auto work = [&](int i, QSqlDatabase db, QString& e) {
            QSqlQuery q(db);
            if (!runSelect(q, sql, pieceValues(pieces[first + size_t(i)], c), e))
                return false;
            CsvTicketEncoder enc(typeNames);
            QByteArray& bytes = batch[size_t(i)];
            qint64 count = 0;
            while (q.next()) {
                enc.append(bytes, q);
                if ((++count & 1023) == 0 && ctx.cancelled())
                    return false;
            }
            batchRows[size_t(i)] = count;
            return true;
        };
        if (!runParallel(ctx, n, threads, work, error))
            return false;
        for (int i = 0; i < n; ++i) {
            if (!put(batch[size_t(i)]))
                return false;
            batch[size_t(i)].clear();
            rowsWritten += batchRows[size_t(i)];
        }
        ctx.report(qint64(first) + n, qint64(pieces.size()));
    }
    return true;
}

bool writeGridCsv(
    const std::vector<QStringList>& rows, const std::vector<CsvCell>& columns, QIODevice& out, QString& error)
{
    QString text;
    for (const QStringList& cells : rows)
        text += csvLine(cells, columns);
    const QByteArray bytes = toAnsi(text);
    errno = 0;
    if (out.write(bytes) == bytes.size())
        return true;
    error = fileErrorText(out, errno);
    return false;
}

bool saveFileAtomically(const QString& path, const std::function<bool(QIODevice&, QString&)>& write,
    QString& error, bool& openRefused)
{
    openRefused = false;
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isWritable())) {
        openRefused = true;
        error = QStringLiteral("file cannot be written: ") + path;
        return false;
    }
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        error = fileErrorText(file, errno);
        return false;
    }
    if (!write(file, error)) {
        file.cancelWriting();
        return false;
    }
    // The last bytes wait in the file's buffer: they are written (and the
    // file synced) here, because commit() takes a failed last write for a
    // success and would put a cut file in place of the chosen one.
    errno = 0;
    bool written = file.flush();
#if defined(Q_OS_UNIX)
    written = written && ::fsync(file.handle()) == 0;
#endif
    if (!written) {
        error = fileErrorText(file, errno);
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        error = fileErrorText(file, errno);
        return false;
    }
    return true;
}

} // namespace quorvel
