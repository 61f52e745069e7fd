#include "programsetup.h"

#include "localtimezone.h"

#include <QCoreApplication>

void ProgramSetup::beforeCommandLineApplication()
{
    LocalTimeZone::pin();
#ifdef Q_OS_WIN
    // Windows' own font engines place glyphs as the machine's text settings say, so the same
    // report would lay out differently from machine to machine and from Linux; FreeType places
    // them from the carried fonts alone. A platform the caller names (QT_QPA_PLATFORM, or
    // -platform, which wins over it) is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
    // The report's lengths are measured against the resolution fonts are given without a
    // device, which is the screen's unless fixed (the offscreen platform's is 100, a laptop at
    // 150 % gives 144). Fixed at 96, every machine lays the report out alike; widgets still
    // take the screen's own.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
}

void ProgramSetup::beforeWindowApplication()
{
    beforeCommandLineApplication();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}
