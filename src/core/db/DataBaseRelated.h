#pragma once

#include <QSqlDatabase>
#include <QString>

namespace quorvel {
class UiServices;
}

namespace quorvel::db {

// Default names of the two connections; a second session in the same process
// gets "switch#2", "bill#2" and so on. Prefer DataBaseRelated::switchDb() /
// billDb() over looking a connection up by name.
inline constexpr const char* kSwitchConnection = "switch";
inline constexpr const char* kBillConnection = "bill";

// The files, in the data directory.
inline constexpr const char* kSwitchFileName = "Switch.db";
inline constexpr const char* kBillFileName = "bill.db";

// The two databases of a session: the parameter database Switch.db and the
// ticket database bill.db. Opened once at start-up, checked, and kept open
// for the run. Neither file is ever created here (quorvel-initdb does that);
// an empty (0-byte) bill.db gets the tables of a new installation.
class DataBaseRelated {
public:
    enum class OpenResult { Ok, Failed }; // Failed: the caller ends the program

    DataBaseRelated();
    ~DataBaseRelated();
    DataBaseRelated(const DataBaseRelated&) = delete;
    DataBaseRelated& operator=(const DataBaseRelated&) = delete;

    // Opens Switch.db, then bill.db, in dataDir and checks both files'
    // structure versions and their tables and columns before writing
    // anything. A file of a newer version or one lacking a table or column
    // is refused and left byte for byte as it was. A file of an older
    // version is copied beside itself ("Switch.db.v1.bak", see backupPath)
    // and upgraded in one transaction (Migrations.h). Every failure is told
    // to the operator through ui (and logged) and returns Failed with both
    // connections closed again.
    OpenResult open(const QString& dataDir, UiServices& ui);
    // The same in two steps, so that the window can show before bill.db is
    // read. openSwitch() opens and checks Switch.db alone: when it is of this
    // program's version it stays open and bill.db waits for openBill(); any
    // other Switch.db (older, newer, damaged, unreadable) makes it open():
    // both files judged together, so that Switch.db is never upgraded beside
    // a bill.db of a later program. openBill() then opens and checks bill.db
    // by the rules of open() (refused, upgraded, or given the tables of a new
    // installation when empty); a refusal closes bill.db's connection and
    // leaves Switch.db's to close() (the modules holding it go first).
    OpenResult openSwitch(const QString& dataDir, UiServices& ui);
    OpenResult openBill(const QString& dataDir, UiServices& ui);
    // Switch.db is open (and bill.db with it, or after openBill()).
    bool isOpen() const { return m_open; }
    bool isBillOpen() const { return m_billOpen; }

    QSqlDatabase switchDb() const;
    // Invalid until bill.db is open.
    QSqlDatabase billDb() const;
    QString switchConnectionName() const { return m_switchName; }
    QString billConnectionName() const { return m_billName; }

    // Closes and removes both connections (also done by the destructor).
    // Modules holding a copy of a connection must be gone by then.
    void close();

private:
    // Close what was opened (both, or bill.db's) and tell the operator why.
    OpenResult refuse(UiServices& ui, const QString& text);
    OpenResult refuseBill(UiServices& ui, const QString& text);
    static OpenResult tell(UiServices& ui, const QString& text);
    static void removeConnection(const QString& name);
    bool switchFound(const QString& switchPath, UiServices& ui) const;

    QString m_switchName;
    QString m_billName;
    bool m_open = false;
    bool m_billOpen = false;
};

} // namespace quorvel::db
