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
    bool isOpen() const { return m_open; }

    QSqlDatabase switchDb() const;
    QSqlDatabase billDb() const;
    QString switchConnectionName() const { return m_switchName; }
    QString billConnectionName() const { return m_billName; }

    // Closes and removes both connections (also done by the destructor).
    // Modules holding a copy of a connection must be gone by then.
    void close();

private:
    QString m_switchName;
    QString m_billName;
    bool m_open = false;
};

} // namespace quorvel::db
