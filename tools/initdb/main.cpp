// quorvel-initdb DIR [--admin-password PW | --admin-password-file FILE]
//
// Creates a data directory with a fresh Switch.db and bill.db, the job an
// installer does. Refuses, changing nothing, when DIR already holds either.

#include "DataDirCreator.h"
#include "app/ToolLog.h"

#include "app/DataDirPermissions.h"
#include "db/PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

using namespace quorvel;

int main(int argc, char** argv)
{
    // The folder and both databases are for the installing account alone.
    restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-initdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates a data directory with fresh Switch.db and bill.db."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("DIR"), QStringLiteral("the data directory (created if needed)"));
    const QCommandLineOption adminOption(QStringLiteral("admin-password"),
        QStringLiteral("password of the account 超级用户 (generated when not given)"), QStringLiteral("PW"));
    parser.addOption(adminOption);
    // A password on the command line shows in the process list; a file does not.
    const QCommandLineOption adminFileOption(QStringLiteral("admin-password-file"),
        QStringLiteral("read the password of 超级用户 from the first line of FILE"), QStringLiteral("FILE"));
    parser.addOption(adminFileOption);

    QTextStream err(stderr);
    QTextStream out(stdout);
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "quorvel-initdb: " << parser.errorText() << "\n" << parser.helpText();
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1 || args.first().isEmpty()) {
        err << "quorvel-initdb: give exactly one data directory\n" << parser.helpText();
        return 2;
    }

    initdb::ReservedPasswords pw;
    const bool givenAdmin = parser.isSet(adminOption) || parser.isSet(adminFileOption);
    if (parser.isSet(adminOption) && parser.isSet(adminFileOption)) {
        err << "quorvel-initdb: give --admin-password or --admin-password-file, not both\n";
        return 2;
    }
    if (parser.isSet(adminFileOption)) {
        QFile file(parser.value(adminFileOption));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            err << "quorvel-initdb: cannot read " << file.fileName() << ": " << file.errorString() << "\n";
            return 2;
        }
        pw.superUser = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    } else if (givenAdmin) {
        pw.superUser = parser.value(adminOption);
    }
    if (givenAdmin) {
        if (pw.superUser.isEmpty()) {
            err << "quorvel-initdb: the password of 超级用户 must not be empty\n";
            return 2;
        }
    } else {
        pw.superUser = db::generatePassword(12);
    }
    pw.admin = db::generatePassword(12);
    pw.operatorPw = db::generatePassword(12);

    const QString dir = args.first();
    QString error;
    const auto result = initdb::DataDirCreator(dir).create(pw, error);
    if (result != initdb::DataDirCreator::Result::Created) {
        // A refused folder is left exactly as it was (no log written into
        // it); a failure to create one is logged there when the folder exists.
        if (result == initdb::DataDirCreator::Result::Failed && QFileInfo(dir).isDir())
            installToolLog(dir);
        return toolFailure(QStringLiteral("quorvel-initdb"), error,
            result == initdb::DataDirCreator::Result::Refused ? kToolRefused : kToolFailed);
    }
    // A folder that existed before (made by hand, 0755) is closed as well.
    tightenDataDirectory(dir);

    const QString where = QDir::toNativeSeparators(QDir(dir).absolutePath());
    out << "quorvel-initdb: created Switch.db and bill.db in " << where << "\n";
    out << "Initial passwords (shown only this once; only their salted hashes are stored):\n";
    if (!givenAdmin)
        out << "  超级用户: " << pw.superUser << "\n";
    out << "  管理员: " << pw.admin << "\n";
    out << "  操作员: " << pw.operatorPw << "\n";
    out << "Quorvel starts logged in as 操作员 without asking for any password; the password above\n"
           "is asked only when 操作员 logs in again (登录). Every other account needs its password.\n";
    return 0;
}
