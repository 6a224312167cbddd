#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quorvel::db {

// Rows in COPY's binary format (COPY ... FROM STDIN WITH (FORMAT binary)):
// the server takes each field as it stands instead of parsing its text,
// which for timestamps and numerics is most of its work per row. The
// signature and header, then per row the number of fields and each field
// as its length (-1: null) and its bytes in the type's send form, all in
// network byte order; finish() adds the trailer.
//
// Use: begin a row with the number of fields it has, then add them in the
// column order of the COPY statement.
class PostgresBinaryRows {
public:
    PostgresBinaryRows();

    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    void row(int fields);

    void null();
    void text(const QString& text);    // text, UTF-8
    void text(const QByteArray& utf8); // text, already UTF-8
    void int2(qint16 v);               // smallint
    void int4(qint32 v);               // integer
    void int8(qint64 v);               // bigint
    void boolean(bool v);              // boolean
    // timestamp (without time zone) from "yyyy-MM-dd hh:mm:ss"; false,
    // nothing added, when the text is not a real date and time of that form.
    bool timestamp(const QString& text);
    // numeric of scale 4 from ten-thousandths (-1.5000 from -15000).
    void numeric4(qint64 tenThousandths);

    // The whole data with its trailer; the writer is done then.
    QByteArray finish();

private:
    void be16(quint16 v);
    void be32(quint32 v);
    void be64(quint64 v);

    QByteArray m_out;
};

} // namespace quorvel::db
