/*
 * Handles what must be settled before the application object exists: the command line, the
 * presence of a display, and how a fatal Qt message ends the program. Parsing hands back either an
 * exit code or the options to start with, and the platform option found there feeds the display
 * check. The two handler functions work as a pair around the construction of the application
 * object and share the saved previous handler. The link timing is read from the environment
 * separately.
 */
#include "StartOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace {

// Flushes at once because std::_Exit, which may follow, need not write out buffered output.
void printTo(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

QtMessageHandler g_previousHandler = nullptr;

constexpr const char* kSilenceLimitVariable = "QUORVEL_TEST_SILENCE_LIMIT_SEC";

// Qt aborts once a handler returns from a fatal message, so this one never returns for that type:
// it prints the first line of the message and leaves through _Exit, which runs no destructors or
// atexit functions. Other types pass on to the earlier handler.
void fatalEndsWithoutAbort(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, ctx, msg);
        else
            printTo(stderr, msg + QLatin1Char('\n'));
        return;
    }
    printTo(stderr,
        QStringLiteral("Quorvel: cannot open a window: %1\n"
                       "Quorvel needs a graphical display (set DISPLAY, or run it under xvfb-run).\n")
            .arg(msg.section(QLatin1Char('\n'), 0, 0)));
    std::_Exit(1);
}

} // namespace

StartOptions readStartOptions(const QStringList& arguments)
{
    StartOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quorvel: the management program of a small program-controlled telephone exchange.\n"
                       "The data directory is $QUORVEL_DATA_DIR, or the program's own folder when unset."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption central(QStringLiteral("central"),
        QStringLiteral("Show the ticket pane on the central ticket store (head office), read-only; "
                       "its connection is read from central.ini in the data directory."));
    parser.addOption(central);
    // Qt's own options (-platform offscreen, -display :1, -style Fusion) are
    // left for the application object to read.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Each is declared with a value so that the word after it is consumed: in "-platform
    // offscreen", "offscreen" would otherwise count as a positional argument and be refused below.
    for (const char* name : { "platform", "display", "style", "geometry", "qwindowgeometry", "session" }) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // Before the application object exists the parser does not know the
    // program's name.
    auto helpText = [&parser] {
        return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("Quorvel"));
    };
    // parse() only reports a mistake, whereas process() would end the program itself. Mistakes are
    // checked before help and version, so "--help foo" prints the help to stderr and gives 2, not
    // 0.
    if (!parser.parse(arguments)) {
        printTo(stderr, QStringLiteral("Quorvel: %1\n\n").arg(parser.errorText()) + helpText());
        o.exitNow = 2;
        return o;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printTo(stderr,
            QStringLiteral("Quorvel: unexpected argument: %1\n\n").arg(parser.positionalArguments().first())
                + helpText());
        o.exitNow = 2;
        return o;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        printTo(stdout, helpText());
        o.exitNow = 0;
        return o;
    }
    if (parser.isSet(version)) {
        printTo(stdout,
            QStringLiteral("%1 %2\n").arg(
                QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
        o.exitNow = 0;
        return o;
    }
    o.central = parser.isSet(central);
    o.platform = parser.value(QStringLiteral("platform"));
    return o;
}

QString missingDisplay(const QString& platformOption)
{
    // The command line wins over the environment; if both are empty, the display variables below
    // decide.
    const QString platform
        = platformOption.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformOption;
    // A platform chosen by hand (offscreen, vnc, eglfs ...) needs no X server.
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb"))
        && !platform.startsWith(QLatin1String("wayland")))
        return QString();
    // One of the two is enough, and a variable set to an empty string counts as unset.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    return QStringLiteral(
        "Quorvel: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Start it in a desktop session, or under xvfb-run; `Quorvel --help` works anywhere.\n");
}

// Call once per restoreFatalHandling(): a second call in a row would save this handler as its own
// predecessor, and a non-fatal message would then recurse.
void endQuietlyWithoutDisplay()
{
    g_previousHandler = qInstallMessageHandler(fatalEndsWithoutAbort);
}

void restoreFatalHandling()
{
    // A null handler here puts Qt's default one back.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

Timing startTiming()
{
    Timing timing;
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue(kSilenceLimitVariable, &ok);
    // An unset or non-numeric variable leaves ok false; zero, negative values and limits not below
    // the default are ignored too.
    if (ok && limit >= 1 && limit < timing.silenceLimitSec) {
        // Scaled while silenceLimitSec still holds the default, and multiplied before dividing. If
        // the defaults were 3000 ms and 60 s, a limit of 20 would give 3000 * 20 / 60 = 1000 ms.
        timing.linkTickSlowMs = timing.linkTickSlowMs * limit / timing.silenceLimitSec;
        timing.silenceLimitSec = limit;
    }
    return timing;
}

} // namespace quorvel
