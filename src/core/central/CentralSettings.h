#pragma once

#include <QString>
#include <optional>

namespace quorvel::central {

// File names in the data directory.
inline constexpr const char* kSettingsFileName = "central.ini";
inline constexpr const char* kPasswordFileName = "central.pass";

// A key of central.ini's [central] group: its name and its default, of one
// type; it is read and written as that type alone.
template <typename T> struct CentralKey {
    const char* name;
    T fallback;
};

// The keys of central.ini.
namespace centralkey {
inline const CentralKey<bool> enabled { "enabled", false };
inline const CentralKey<QString> host { "host", QString() };
inline const CentralKey<int> port { "port", 5432 };
inline const CentralKey<QString> database { "database", QString() };
inline const CentralKey<QString> user { "user", QString() };
inline const CentralKey<QString> sslMode { "sslmode", QStringLiteral("prefer") }; // libpq's sslmode
inline const CentralKey<QString> sslRootCert { "sslrootcert", QString() }; // libpq's; empty: its default
inline const CentralKey<QString> site { "site", QString() };
} // namespace centralkey

// Where a site sends its tickets: the central PostgreSQL database and the
// site's name there. Kept in central.ini of the data directory (QSettings
// INI, group [central]); off unless set. The password is never kept here
// nor passed on a command line: it is in central.pass beside it (one line,
// for the owner alone), or libpq finds it in PGPASSFILE / ~/.pgpass.
struct CentralSettings {
    bool enabled = centralkey::enabled.fallback;
    QString host;
    int port = centralkey::port.fallback;
    QString database;
    QString user;
    QString sslMode = centralkey::sslMode.fallback;
    QString sslRootCert;
    QString site; // the site's name in the central table

    // Reads central.ini of dataDir; a missing file or group is "off".
    static CentralSettings load(const QString& dataDir);
    // Writes central.ini (only the [central] group). False when the file
    // could not be written.
    bool save(const QString& dataDir) const;

    // Connection fields from a libpq URI "postgresql://user@host:port/db"
    // (also postgres://, [v6 address], ?sslmode=...&sslrootcert=...). A URI
    // with a password is refused: it would stand in the process list.
    // Nothing, with error set, when the URI is not one.
    static std::optional<CentralSettings> fromUri(const QString& uri, QString& error);
    // The URI of these settings, without a password.
    QString uri() const;

    // A site name: 1-32 letters, digits, ".", "_" or "-".
    static bool isValidSite(const QString& site);
    // Empty when the settings can be used; else what is wrong.
    QString problem() const;
    // The same without the site: enough to read the central store (head
    // office reads every site).
    QString connectionProblem() const;
};

// The password for the central store: the first line of central.pass in
// dataDir. Nothing (and error empty) when there is no such file: libpq
// then looks in PGPASSFILE or ~/.pgpass. On Unix a file that other accounts
// may read is refused (error set), as libpq refuses such a .pgpass.
std::optional<QString> readPassword(const QString& dataDir, QString& error);

} // namespace quorvel::central
