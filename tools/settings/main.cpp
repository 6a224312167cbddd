// quorvel-settings DIR ...: reads and writes the saved-state slots of a data
// directory from the shell (installers, scripts, technicians). Every write
// says what it changed ("long slot 3 (TCP port of the link): 4000 → 5000");
// a slot the system does not use is refused. Messages are English; a
// refusal or failure also goes to DIR/quorvel.log.
#include "app/DataDirPermissions.h"
#include "app/SettingSlots.h"
#include "app/Settings.h"
#include "app/TextCodec.h"
#include "app/ToolLog.h"
#include "central/CentralSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <cstdio>

using namespace quorvel;

namespace {

// Serves as the application name and as the prefix of messages on stderr.
const QString kTool = QStringLiteral("quorvel-settings");

// The slot list comes from settingSlots() on each call, so an entry added to that table appears in
// the help without a change here.
QString helpText()
{
    QString text = QStringLiteral(
        "usage: quorvel-settings DIR get KIND SLOT           SLOT: its number or its name\n"
        "       quorvel-settings DIR set KIND SLOT VALUE\n"
        "       quorvel-settings DIR get NAME\n"
        "       quorvel-settings DIR set NAME VALUE\n"
        "       quorvel-settings DIR link tcp HOST PORT      link to the exchange over TCP\n"
        "       quorvel-settings DIR link serial N           link over serial port N (1-16)\n"
        "       quorvel-settings DIR central postgresql://USER@HOST:PORT/DB[?sslmode=MODE] SITE\n"
        "                                                    ship tickets to a central store\n"
        "       quorvel-settings DIR central off             stop shipping them\n"
        "       quorvel-settings --help\n"
        "\n"
        "Reads and writes the saved-state slots of the data directory DIR; each\n"
        "kind is a file of its own there (Long.sie, String.sie ...).\n"
        "\n"
        "KIND:\n"
        "  long        a whole number (-2147483648 to 2147483647)\n"
        "  string      a text of up to 126 bytes\n"
        "  boolean     True or False\n"
        "  currency    an amount in yuan, four decimals\n"
        "  huastr      a text of up to 126 bytes\n"
        "  lastticket  a text of up to 126 bytes\n"
        "\n"
        "Slots in use (others are refused), by kind, number and name:\n");
    // A negative width pads on the right and a positive one on the left, so kinds and names align
    // left and numbers align right: number 3 takes two places, as " 3". A width is only a minimum;
    // "currency" is longer than 6 and pushes the rest of its line to the right instead of being
    // cut.
    for (const SettingSlot& s : settingSlots())
        text += QStringLiteral("  %1 %2  %3  %4\n")
                    .arg(settingKindName(s.kind), -6)
                    .arg(s.number, 2)
                    .arg(QString::fromLatin1(s.name), -21)
                    .arg(QString::fromLatin1(s.holds));
    text += QStringLiteral("\n"
                           "Exit codes: 0 done, 1 failed (a file not written), 2 usage (a wrong argument),\n"
                           "3 refused (a slot not in use, a value the slot cannot take).\n");
    return text;
}

// For malformed command lines: the reason goes to stderr and the exit code comes back, so a caller
// can refuse in one return statement. A well-formed request that is turned down goes through
// toolFailure() instead.
int usage(const QString& why)
{
    QTextStream(stderr) << kTool << ": " << why << "\n(see quorvel-settings --help)\n";
    return kToolUsage;
}

// Only the typed name is lowered before comparing, so "Long" and "LONG" both match, provided
// settingKindName() itself gives lower case. On false, kind is left untouched and must not be
// used.
bool parseKind(const QString& name, SettingKind& kind)
{
    for (SettingKind k : { SettingKind::Boolean, SettingKind::Long, SettingKind::Currency,
             SettingKind::String, SettingKind::HuaStr, SettingKind::LastTicket }) {
        if (settingKindName(k) == name.toLower()) {
            kind = k;
            return true;
        }
    }
    return false;
}

// The slot of arguments KIND SLOT (SLOT a number or a name of that kind), or
// the exit code of a refusal.
int parseSlot(const QString& kindText, const QString& slotText, const SettingSlot*& found)
{
    SettingKind kind;
    if (!parseKind(kindText, kind))
        return usage(QStringLiteral("unknown KIND \"%1\" (one of boolean long currency string huastr "
                                    "lastticket)")
                         .arg(kindText));
    bool ok = false;
    // The number is tried first, so digits are taken as a slot number and not as a name. Text that
    // overflows an int fails here too and is then looked up as a name.
    const int number = slotText.toInt(&ok);
    if (!ok) {
        const SettingSlot* named = findSettingSlot(slotText);
        if (!named)
            return usage(QStringLiteral("SLOT must be a number or a slot's name: \"%1\"").arg(slotText));
        // The lookup by name takes no kind, so it can find a slot of another kind than the one
        // typed. Refusing that keeps a mistaken KIND from reading or changing a different slot.
        if (named->kind != kind)
            return toolFailure(kTool,
                QStringLiteral("%1 is a %2 slot, not a %3 one")
                    .arg(QString::fromLatin1(named->name), settingKindName(named->kind),
                        settingKindName(kind)),
                kToolRefused);
        found = named;
        return kToolDone;
    }
    // Null for a number the table does not list, so callers may use found only after kToolDone.
    found = findSettingSlot(kind, number);
    if (!found)
        return toolFailure(kTool,
            QStringLiteral("%1 slot %2 does not exist (the slots in use are listed by --help)")
                .arg(settingKindName(kind))
                .arg(number),
            kToolRefused);
    return kToolDone;
}

// The quotes make an empty value visible, as "", in the before and after messages.
QString shown(const QVariant& v)
{
    return QLatin1Char('"') + v.toString() + QLatin1Char('"');
}

// The slot of arguments NAME, or the exit code of a refusal.
int parseName(const QString& name, const SettingSlot*& found)
{
    found = findSettingSlot(name);
    if (!found)
        return toolFailure(kTool,
            QStringLiteral("no slot is named \"%1\" (the slots in use are listed by --help)").arg(name),
            kToolRefused);
    return kToolDone;
}

// The table's entry of a key.
template <SettingKind K> const SettingSlot& slotOf(const SlotKey<K>& key)
{
    // The result is dereferenced unchecked, so a key passed here must have its entry in the slot
    // table.
    return *findSettingSlot(key.kind, key.slot);
}

// Writes one slot and says what changed.
int writeSlot(const Settings& settings, const SettingSlot& s, const QVariant& value)
{
    const SettingKind kind = s.kind;
    const int number = s.number;
    // Read before the write, which replaces the value the message has to show as the old one.
    const QVariant before = settings.ReadSetting(kind, number);
    // The value arrives as text from "set" but partly as an int from "link", so it is
    // WriteSetting() that decides whether it fits the slot.
    if (!settings.WriteSetting(kind, value, number, number))
        return toolFailure(kTool,
            QStringLiteral("%1 slot %2 was not written: %3 does not fit it (or %4 cannot be written)")
                .arg(settingKindName(kind))
                .arg(number)
                .arg(shown(value), SaveClass::fileName(kind)),
            kToolRefused);
    // Read back rather than echoing the argument, so the message shows what the slot now gives,
    // even where that differs from the text typed.
    const QVariant after = settings.ReadSetting(kind, number);
    QTextStream(stdout) << settingKindName(kind) << " slot " << number << " (" << QString::fromLatin1(s.holds)
                        << "): " << shown(before) << " → " << shown(after) << "\n";
    return kToolDone;
}

} // namespace

int main(int argc, char** argv)
{
    // A slot file made here is for the data directory's owner alone.
    restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kTool);
    // Checked before the directory is looked at and before the tool log is installed, so this
    // message goes to stderr alone.
    if (const QString missing = ansiCodecMissingText(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    // Without the program name, args[0] is DIR and args[1] the command. The argument counts tested
    // below include both.
    const QStringList args = app.arguments().mid(1);
    // Looked for anywhere on the line and ahead of the other checks, so help needs neither a
    // directory nor a valid command.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << helpText();
        return kToolDone;
    }
    if (args.size() < 2)
        return usage(QStringLiteral("give a data directory and a command"));
    const QString dir = args[0];
    // A mistyped path has to stop here, before the log and the settings are set up on it.
    if (!QDir(dir).exists())
        return usage(QStringLiteral("no such data directory: %1").arg(dir));
    installToolLog(dir);
    Settings settings(dir);
    const QString verb = args[1];
    // Before writing into a folder from before: it is closed like the
    // program closes it at its start.
    if (verb == QLatin1String("set") || verb == QLatin1String("link") || verb == QLatin1String("central"))
        tightenDataDirectory(dir);

    if (verb == QLatin1String("get")) {
        if (args.size() != 3 && args.size() != 4)
            return usage(QStringLiteral("get takes KIND SLOT or NAME"));
        const SettingSlot* s = nullptr;
        // Four arguments are DIR get KIND SLOT, three are DIR get NAME. Either parser has already
        // reported its refusal, so rc is simply passed on.
        const int rc = args.size() == 4 ? parseSlot(args[2], args[3], s) : parseName(args[2], s);
        if (rc != kToolDone)
            return rc;
        // Printed bare, without the quotes or slot text of the change messages, so a script can
        // take the output as the value.
        QTextStream(stdout) << settings.ReadSetting(s->kind, s->number).toString() << "\n";
        return kToolDone;
    }
    if (verb == QLatin1String("set")) {
        if (args.size() != 4 && args.size() != 5)
            return usage(QStringLiteral("set takes KIND SLOT VALUE or NAME VALUE"));
        const SettingSlot* s = nullptr;
        // One more than for "get": five arguments are DIR set KIND SLOT VALUE, four are DIR set
        // NAME VALUE. The value is the last in both forms.
        const int rc = args.size() == 5 ? parseSlot(args[2], args[3], s) : parseName(args[2], s);
        if (rc != kToolDone)
            return rc;
        return writeSlot(settings, *s, args.last());
    }
    if (verb == QLatin1String("link")) {
        if (args.size() == 5 && args[2] == QLatin1String("tcp")) {
            bool ok = false;
            // toInt() gives 0 on failure, but ok is tested as well, so text that is no number is
            // refused like 0 or 65536. Both port and host are checked before the first slot is
            // written.
            const int port = args[4].toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return usage(QStringLiteral("PORT must be 1-65535: \"%1\"").arg(args[4]));
            const QString host = args[3].trimmed();
            if (host.isEmpty())
                return usage(QStringLiteral("HOST must not be empty"));
            // The link type is -1 for TCP and 0 for a serial port. The slots are written one after
            // another and the first failure ends the chain; slots written before it keep their new
            // values, and the messages printed so far tell which those are.
            int rc = writeSlot(settings, slotOf(key::LinkType), -1);
            if (rc == kToolDone)
                rc = writeSlot(settings, slotOf(key::LinkHost), host);
            if (rc == kToolDone)
                rc = writeSlot(settings, slotOf(key::LinkTcpPort), port);
            return rc;
        }
        if (args.size() == 4 && args[2] == QLatin1String("serial")) {
            bool ok = false;
            const int n = args[3].toInt(&ok);
            if (!ok || n < 1 || n > 16)
                return usage(QStringLiteral("the serial port number must be 1-16: \"%1\"").arg(args[3]));
            // The same chain as for TCP with type 0. The host and TCP port slots are not touched,
            // so their values are still there after a change to serial.
            int rc = writeSlot(settings, slotOf(key::LinkType), 0);
            if (rc == kToolDone)
                rc = writeSlot(settings, slotOf(key::LinkSerialPort), n);
            return rc;
        }
        return usage(QStringLiteral("link takes tcp HOST PORT or serial N"));
    }

    // The central ticket store (central.ini; the password stays in
    // central.pass, never on this command line).
    if (verb == QLatin1String("central")) {
        // Used only in the messages; load() and save() are given the directory.
        const QString ini = QDir(dir).filePath(QString::fromLatin1(central::kSettingsFileName));
        if (args.size() == 3 && args[2] == QLatin1String("off")) {
            // The stored settings are loaded and only the switch is changed before saving, so the
            // store and site are not asked for again. Turning off what is already off succeeds and
            // reports "off → off".
            central::CentralSettings c = central::CentralSettings::load(dir);
            const bool was = c.enabled;
            c.enabled = false;
            if (!c.save(dir))
                return toolFailure(kTool, QStringLiteral("%1 was not written").arg(ini), kToolFailed);
            QTextStream(stdout) << ini << ": shipping " << (was ? "on" : "off") << " → off\n";
            return kToolDone;
        }
        if (args.size() == 4) {
            QString why;
            // Empty when the URI cannot be used, with the reason in why. The site is not part of
            // the URI and is filled in from its own argument below.
            std::optional<central::CentralSettings> c = central::CentralSettings::fromUri(args[2], why);
            if (!c)
                return usage(QStringLiteral("URI: ") + why);
            c->site = args[3];
            if (!central::CentralSettings::isValidSite(c->site))
                return usage(QStringLiteral("bad site name \"%1\" (1-32 letters, digits, '.', '_' or '-')")
                                 .arg(c->site));
            // Loaded after the new settings are checked but before save() overwrites the file, as
            // the messages below compare the two.
            const central::CentralSettings before = central::CentralSettings::load(dir);
            if (!c->save(dir))
                return toolFailure(kTool, QStringLiteral("%1 was not written").arg(ini), kToolFailed);
            QTextStream out(stdout);
            out << ini << ": shipping " << (before.enabled ? "on" : "off") << " → on\n";
            // An empty host stands for no store set so far, and "(none)" is printed instead of a
            // URI without a host.
            out << ini << ": store " << (before.host.isEmpty() ? QStringLiteral("(none)") : before.uri())
                << " → " << c->uri() << "\n";
            out << ini << ": site " << shown(before.site) << " → " << shown(c->site) << "\n";
            return kToolDone;
        }
        return usage(QStringLiteral("central takes URI SITE or off"));
    }
    return usage(QStringLiteral("unknown command \"%1\" (get, set, link, central)").arg(verb));
}
