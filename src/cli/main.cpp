#include "exportcommand.h"
#include "exportleftovers.h"
#include "programsetup.h"
#include "reportfonts.h"
#include "temporaryfileregistry.h"

#include <QApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The outcome is one line on standard error that scripts read; the toolkit's own notices
// (a missing runtime folder and the like) would only get in its way. Our own categories speak
// only when QT_LOGGING_RULES asks them to, and are then wanted.
void dropNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool ours = context.category && std::strncmp(context.category, "plinthra.", 9) == 0;
    if (ours)
        std::fprintf(stderr, "%s: %s\n", context.category, qPrintable(message));
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(dropNotices);
#ifndef _WIN32
    // Scheduled runs have no display: print without one unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
#ifndef _WIN32
    // A reader that goes away (a closed pipe) is a write error to report, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // A scheduler that stops the run must not leave half-written files beside the reports.
    TemporaryFileRegistry::removeOnTermination();
    ProgramSetup::beforeCommandLineApplication();
    QApplication app(argc, argv);
    // Loaded here, in the application's own thread, before any export prints.
    ReportFonts::load();
    QApplication::setApplicationName(QStringLiteral("PlinthraUsageExport"));
    QApplication::setApplicationVersion(QStringLiteral(PLINTHRA_VERSION));
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly);
    err.open(stderr, QIODevice::WriteOnly);
    ExportLeftovers leftovers;
    const int status = ExportCommand::run(QApplication::arguments(), &out, &err, &leftovers);
    // A request to end held across the renames takes effect once their outcome is told.
    out.flush();
    err.flush();
    TemporaryFileRegistry::endIfRequested();
    if (leftovers.isEmpty())
        return status;
    // Every file is written and closed: the rows' memory goes back with the process, at once.
    std::fflush(nullptr);
    std::_Exit(status);
}
