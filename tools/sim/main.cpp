// quorvel-sim: the exchange's side of the line protocol, over loopback TCP or a
// pseudo-terminal, driven by a scenario file and standard input.
#include "NetModule.h"
#include "QuitOnSignal.h"
#include "ScenarioRunner.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "StdinReader.h"
#include "app/TextCodec.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace quorvel::sim;

namespace {

bool parseOptions(QCoreApplication& app, SimOptions* o, QString* error)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "The exchange simulator. Scenario commands (file and standard input): ticket, tickets, serial, raw, "
        "rawnocr, silent, drop, garbage, noack, noecho, echotail, swallow, delay, dump, apply, wait, status, "
        "channel, busyhour, send, acks, transferout, wake, quit."));
    p.addHelpOption();
    const QCommandLineOption tcp(
        QStringLiteral("tcp"), QStringLiteral("Listen on PORT (0: a free one)."), QStringLiteral("PORT"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption pty(QStringLiteral("pty"),
        QStringLiteral("Create a pseudo-terminal and a symbolic link LINK to it."), QStringLiteral("LINK"));
    const QCommandLineOption scenario(
        QStringLiteral("scenario"), QStringLiteral("Run the commands of FILE."), QStringLiteral("FILE"));
    const QCommandLineOption repeat(QStringLiteral("repeat-ms"),
        QStringLiteral("Repeat an unacknowledged ticket every MS milliseconds."), QStringLiteral("MS"),
        QStringLiteral("2000"));
    const QCommandLineOption log(
        QStringLiteral("log"), QStringLiteral("Append the line trace to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption seed(
        QStringLiteral("seed"), QStringLiteral("Seed of the random choices."), QStringLiteral("N"));
    const QCommandLineOption busy(QStringLiteral("busy-hour"), QStringLiteral("Start with random calls."));
    const QCommandLineOption peer(QStringLiteral("forward-peer"),
        QStringLiteral("Be the peer of ticket forwarding on PORT."), QStringLiteral("PORT"));
    const QCommandLineOption serial(QStringLiteral("serial"),
        QStringLiteral("Serial of the first ticket, two hex digits (default random)."), QStringLiteral("XX"));
    const QCommandLineOption exts(QStringLiteral("extensions"),
        QStringLiteral("Extension ports that random calls use."), QStringLiteral("N"), QStringLiteral("32"));
    const QCommandLineOption trunks(QStringLiteral("trunks"), QStringLiteral("Trunks that random calls use."),
        QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption netModule(QStringLiteral("netmodule"),
        QStringLiteral(
            "Answer the network module's configuration datagrams on UDP ADDR:PORT (0: a free one)."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption transferOut(QStringLiteral("transfer-out"),
        QStringLiteral("Write received voice and firmware files (voice-02.bin, firmware.bin ...) into DIR."),
        QStringLiteral("DIR"));
    p.addOptions({ tcp, host, pty, scenario, repeat, log, seed, busy, peer, serial, exts, trunks, netModule,
        transferOut });
    // A wrong option is a usage error (exit 2, as every tool), not the
    // parser's own exit 1.
    if (!p.parse(app.arguments())) {
        *error = p.errorText();
        return false;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText()), stdout);
        std::exit(0);
    }

    auto number = [&](const QCommandLineOption& opt, int lo, int hi, int* out) {
        bool ok = false;
        const int v = p.value(opt).toInt(&ok);
        if (!ok || v < lo || v > hi) {
            *error = QStringLiteral("--%1 must be %2 to %3").arg(opt.names().first()).arg(lo).arg(hi);
            return false;
        }
        *out = v;
        return true;
    };
    if (p.isSet(tcp) && !number(tcp, 0, 65535, &o->tcpPort))
        return false;
    if (p.isSet(peer) && !number(peer, 0, 65535, &o->forwardPeerPort))
        return false;
    if (!number(repeat, 100, 3600000, &o->repeatMs) || !number(exts, 2, 256, &o->extensions)
        || !number(trunks, 1, 32, &o->trunks))
        return false;
    if (p.isSet(seed)) {
        bool ok = false;
        const quint32 s = p.value(seed).toUInt(&ok);
        if (!ok) {
            *error = QStringLiteral("--seed must be a whole number");
            return false;
        }
        o->seed = s;
    }
    if (p.isSet(tcp) && p.isSet(pty)) {
        *error = QStringLiteral("give --tcp or --pty, not both");
        return false;
    }
    o->host = p.value(host);
    o->ptyLink = p.value(pty);
    o->scenarioFile = p.value(scenario);
    o->logFile = p.value(log);
    o->busyHour = p.isSet(busy);
    o->netModule = p.value(netModule);
    o->transferOut = p.value(transferOut);
    o->firstSerial = p.value(serial).toUpper();
    if (p.isSet(serial) && !TicketFactory::isSerial(o->firstSerial)) {
        *error = QStringLiteral("--serial takes two hex digits");
        return false;
    }
    return true;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "quorvel-sim: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-sim"));
    if (const QString missing = quorvel::ansiCodecMissingText(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }

    SimOptions options;
    QString error;
    if (!parseOptions(app, &options, &error))
        return fail(error);

    SimLog log;
    if (!options.logFile.isEmpty() && !log.openFile(options.logFile, &error))
        return fail(QStringLiteral("cannot open the log %1: %2").arg(options.logFile, error));
    log.installMessageHandler();

    QStringList scenarioLines;
    if (!options.scenarioFile.isEmpty()) {
        QFile f(options.scenarioFile);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return fail(
                QStringLiteral("cannot read the scenario %1: %2").arg(options.scenarioFile, f.errorString()));
        QTextStream in(&f);
        while (!in.atEnd())
            scenarioLines << in.readLine();
    }

    QuitOnSignal quitOnSignal;
    Simulator sim(options, log);
    // The network module: its own UDP responder, with or without the link.
    std::unique_ptr<NetModule> netModule;
    if (!options.netModule.isEmpty()) {
        QHostAddress moduleAddress;
        quint16 modulePort = 0;
        netModule = std::make_unique<NetModule>(log);
        if (!NetModule::parseAddress(options.netModule, &moduleAddress, &modulePort, &error)
            || !netModule->bind(moduleAddress, modulePort, &error))
            return fail(error);
    }
    const bool linkAsked = options.tcpPort >= 0 || !options.ptyLink.isEmpty() || options.forwardPeerPort >= 0;
    if ((linkAsked || !netModule) && !sim.start(&error))
        return fail(error);

    ScenarioRunner fileRunner(sim, options.scenarioFile);
    ScenarioRunner stdinRunner(sim, QStringLiteral("stdin"));
    QObject::connect(&fileRunner, &ScenarioRunner::quitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&stdinRunner, &ScenarioRunner::quitRequested, &app, &QCoreApplication::quit);
    for (const QString& line : scenarioLines)
        fileRunner.addLine(line);
    StdinReader stdinReader;
    QObject::connect(&stdinReader, &StdinReader::lineRead, &stdinRunner, &ScenarioRunner::addLine);

    return app.exec();
}
