// A CSV field of any text (UTF-8 input): read back as a spreadsheet reads it,
// it is the text itself, with an apostrophe before a text that would start a
// formula; an unquoted field holds no separator, quote or line break.
#include "FuzzSupport.h"
#include "app/CsvText.h"

using namespace quorvel;

namespace {

// The field as a CSV reader takes it; false when it is not one field.
bool readField(const QString& field, QString& out)
{
    if (!field.startsWith(QLatin1Char('"'))) {
        out = field;
        return !field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"'))
            && !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r'));
    }
    if (field.size() < 2 || !field.endsWith(QLatin1Char('"')))
        return false;
    out.clear();
    for (qsizetype i = 1; i + 1 < field.size(); ++i) {
        if (field.at(i) == QLatin1Char('"')) {
            if (i + 2 >= field.size() || field.at(i + 1) != QLatin1Char('"'))
                return false;
            ++i;
        }
        out += field.at(i);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    for (const CsvCell kind : { CsvCell::Text, CsvCell::Number }) {
        QString read;
        QUORVEL_FUZZ_CHECK(readField(csvField(text, kind), read));
        const bool guarded = !text.isEmpty() && csvFormulaLead(text.front().unicode())
            && !(kind == CsvCell::Number && csvNumberForm(text));
        QUORVEL_FUZZ_CHECK(read == (guarded ? QLatin1Char('\'') + text : text));
        if (!read.isEmpty() && !(kind == CsvCell::Number && csvNumberForm(text)))
            QUORVEL_FUZZ_CHECK(!csvFormulaLead(read.front().unicode()));
    }
    const QString line = csvLine({ text, text }, { CsvCell::Number }, 1);
    QUORVEL_FUZZ_CHECK(line.endsWith(QStringLiteral(",\r\n")));
    return 0;
}
