#include "localtimezone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

void LocalTimeZone::pin()
{
#if defined(Q_OS_LINUX)
    const char *const zoneFile = "/etc/localtime";
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QString::fromLatin1(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
#elif defined(Q_OS_WIN)
    // Shells of Unix origin on Windows export TZ as a zone name ("Europe/Berlin"). The Windows
    // C library reads only the POSIX form ("CET-1CEST") and takes a name for UTC, so every
    // local time would silently be hours off; without TZ it follows Windows' own zone.
    const QByteArray zone = qgetenv("TZ");
    if (zone.contains('/') || zone.startsWith(':')) {
        qunsetenv("TZ");
        _tzset();
    }
#endif
}
