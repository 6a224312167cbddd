#include "app/CsvText.h"

namespace quorvel {

bool csvNumberForm(QStringView text)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    bool digitBefore = false;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            digitBefore = true;
        } else if ((c == u'.' || c == u':') && digitBefore && i + 1 < text.size()) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

QString csvField(const QString& text, CsvCell kind)
{
    QString out = text;
    if (!out.isEmpty() && csvFormulaLead(out.front().unicode())
        && !(kind == CsvCell::Number && csvNumberForm(out)))
        out.prepend(QLatin1Char('\''));
    const bool quote = out.contains(QLatin1Char(',')) || out.contains(QLatin1Char('"'))
        || out.contains(QLatin1Char('\n')) || out.contains(QLatin1Char('\r'));
    if (!quote)
        return out;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString csvLine(const QStringList& cells, const std::vector<CsvCell>& kinds, int apostropheCol)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i) {
        const CsvCell kind = size_t(i) < kinds.size() ? kinds[size_t(i)] : CsvCell::Text;
        line += i == apostropheCol ? csvField(QLatin1Char('\'') + cells.at(i), CsvCell::Text)
                                   : csvField(cells.at(i), kind);
        line += QLatin1Char(',');
    }
    line += QStringLiteral("\r\n");
    return line;
}

} // namespace quorvel
