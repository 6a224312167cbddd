// quorvel-settings DIR ...: reads and writes the saved-state slots of a data
// directory from the shell (installers, scripts, technicians).
//
//   quorvel-settings DIR get KIND SLOT
//   quorvel-settings DIR set KIND SLOT VALUE
//   quorvel-settings DIR link tcp HOST PORT      link to the exchange over TCP
//   quorvel-settings DIR link serial N           link over serial port N (1-16)
//   quorvel-settings DIR central URI SITE        ship tickets to a central store
//   quorvel-settings DIR central off             stop shipping them
//
// KIND is one of boolean, long, currency, string, huastr, lastticket.
#include "app/DataDirPermissions.h"
#include "app/Settings.h"
#include "central/CentralSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace quorvel;

namespace {

bool parseKind(const QString& name, SettingKind& kind)
{
    static const QStringList names
        = { QStringLiteral("boolean"), QStringLiteral("long"), QStringLiteral("currency"),
              QStringLiteral("string"), QStringLiteral("huastr"), QStringLiteral("lastticket") };
    const auto i = names.indexOf(name.toLower());
    if (i < 0)
        return false;
    kind = SettingKind(i);
    return true;
}

int usage()
{
    QTextStream(stderr)
        << "usage: quorvel-settings DIR get KIND SLOT\n"
           "       quorvel-settings DIR set KIND SLOT VALUE\n"
           "       quorvel-settings DIR link tcp HOST PORT\n"
           "       quorvel-settings DIR link serial N\n"
           "       quorvel-settings DIR central postgresql://USER@HOST:PORT/DB[?sslmode=MODE] SITE\n"
           "       quorvel-settings DIR central off\n"
           "KIND: boolean long currency string huastr lastticket\n";
    return 2;
}

int fail(const QString& why)
{
    QTextStream(stderr) << "quorvel-settings: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A slot file made here is for the data directory's owner alone.
    restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString dir = args[0];
    if (!QDir(dir).exists())
        return fail(QStringLiteral("no such directory: %1").arg(dir));
    Settings settings(dir);
    const QString verb = args[1];
    // Before writing into a folder from before: it is closed like the
    // program closes it at its start.
    if (verb == QLatin1String("set") || verb == QLatin1String("link") || verb == QLatin1String("central"))
        tightenDataDirectory(dir);

    if (verb == QLatin1String("get") && args.size() == 4) {
        SettingKind kind;
        bool ok = false;
        const int slotNo = args[3].toInt(&ok);
        if (!parseKind(args[2], kind) || !ok)
            return usage();
        QTextStream(stdout) << settings.ReadSetting(kind, slotNo).toString() << "\n";
        return 0;
    }
    if (verb == QLatin1String("set") && args.size() == 5) {
        SettingKind kind;
        bool ok = false;
        const int slotNo = args[3].toInt(&ok);
        if (!parseKind(args[2], kind) || !ok)
            return usage();
        if (!settings.WriteSetting(kind, args[4], slotNo, slotNo))
            return fail(QStringLiteral("slot %1 was not written").arg(slotNo));
        return 0;
    }
    if (verb == QLatin1String("link") && args.size() == 5 && args[2] == QLatin1String("tcp")) {
        bool ok = false;
        const int port = args[4].toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return fail(QStringLiteral("bad TCP port: %1").arg(args[4]));
        if (!settings.writeLong(slot::LinkType, -1)
            || !settings.writeString(slot::LinkHost, args[3].trimmed())
            || !settings.writeLong(slot::LinkTcpPort, port))
            return fail(QStringLiteral("the link settings were not written"));
        return 0;
    }
    if (verb == QLatin1String("link") && args.size() == 4 && args[2] == QLatin1String("serial")) {
        bool ok = false;
        const int n = args[3].toInt(&ok);
        if (!ok || n < 1 || n > 16)
            return fail(QStringLiteral("serial port number must be 1-16: %1").arg(args[3]));
        if (!settings.writeLong(slot::LinkType, 0) || !settings.writeLong(slot::LinkSerialPort, n))
            return fail(QStringLiteral("the link settings were not written"));
        return 0;
    }

    // The central ticket store (central.ini; the password stays in
    // central.pass, never on this command line).
    if (verb == QLatin1String("central") && args.size() == 3 && args[2] == QLatin1String("off")) {
        central::CentralSettings c = central::CentralSettings::load(dir);
        c.enabled = false;
        if (!c.save(dir))
            return fail(QStringLiteral("central.ini was not written"));
        return 0;
    }
    if (verb == QLatin1String("central") && args.size() == 4) {
        QString why;
        std::optional<central::CentralSettings> c = central::CentralSettings::fromUri(args[2], why);
        if (!c)
            return fail(why);
        c->site = args[3];
        if (!central::CentralSettings::isValidSite(c->site))
            return fail(
                QStringLiteral("bad site name \"%1\" (1-32 letters, digits, '.', '_' or '-')").arg(c->site));
        if (!c->save(dir))
            return fail(QStringLiteral("central.ini was not written"));
        return 0;
    }
    return usage();
}
