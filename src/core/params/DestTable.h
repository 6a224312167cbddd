#pragma once

#include "params/ParamTable.h"

#include <QStringList>

namespace quorvel {

// Parameter table 9, "话单字头参数": the ticket prefixes (Dest) that ticket
// reception classifies every called number with — a place name and a ticket
// type per prefix. The table lives only in this program: an edit is stored
// at once, nothing is sent, and every change tells the ticket intake
// (ParamTableContext::destChanged) so the next ticket is classified with it.
//
// Prefixes are kept in the exchange's digit coding: "*" and "#" typed by the
// operator are stored as "B" and "C", as called numbers carry them. The five
// default prefixes ("0", "00", "B", "C", "D") keep their prefix and cannot be
// deleted; their name and type can change.
class DestTable final : public ParamTable {
public:
    static constexpr int kNumber = 9;
    static constexpr int kPrefixCol = 1;
    static constexpr int kNameCol = 2;
    static constexpr int kTypeCol = 3;
    // Only the first ten characters of a called number are ever looked up.
    static constexpr int kMaxPrefixLength = 10;

    explicit DestTable(ParamTableContext context = {});

    int number() const override { return kNumber; }
    QString caption() const override { return QStringLiteral("话单字头参数"); }
    const std::vector<ParamColumn>& columns() const override { return m_columns; }
    QString dbTable() const override { return QStringLiteral("Dest"); }
    QString keyColumn() const override { return QStringLiteral("csPre"); }
    ParamRowSelection rowSelection() const override;
    std::vector<ParamToolButton> toolbar() const override;

    // DestCellAction / CommitDestEdit / HeadTypeChosen (a choice of the type
    // list arrives as a commit of the type column).
    CellOutcome cellAction(ParamTableHost& host, int record, int col, const QString& text) override;
    void commit(ParamTableHost& host, int record, int col, const QString& input) override;

    // The toolbar's four buttons.
    void findPrefix(ParamTableHost& host) const;
    void findName(ParamTableHost& host) const;
    void addRow(ParamTableHost& host) const;
    void deleteRow(ParamTableHost& host) const;

    static bool isDefaultPrefix(const QString& prefix);
    // A typed prefix in the exchange's coding ("*" -> "B", "#" -> "C",
    // letters upper case), or nothing when it holds another character, is
    // empty or is longer than kMaxPrefixLength.
    static std::optional<QString> exchangeCoding(const QString& typed);
    // TicketTypeName: the name of a type code 0-9, "错误！" for any other.
    static QString TicketTypeName(int code);
    static const QStringList& ticketTypeNames();

private:
    // The first data row whose column col shows text, or -1.
    static int findRow(const FlexGrid& grid, int col, const QString& text);
    bool storedPrefixExists(ParamTableHost& host, const QString& prefix) const;
    void changed() const;
    // Displays the table again and appends the rows added but not stored.
    void redisplayKeepingNewRows(ParamTableHost& host, int skipRow) const;
    void find(ParamTableHost& host, int col, const QString& prompt, const QString& title,
        const QString& missing) const;

    ParamTableContext m_context;
    std::vector<ParamColumn> m_columns;
};

} // namespace quorvel
