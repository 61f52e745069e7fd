/*
 * Checks a path for components that Windows rejects, and reads its root forms. problem skips the
 * root measured by rootLength, splits the rest on either slash and turns the first component
 * flagged by componentProblem into a message; an empty string means no problem. isDeviceName
 * catches reserved device names whatever extension follows, and withoutLongPathPrefix turns the
 * "\\?\" forms back into drive or share paths.
 */
#include "windowsname.h"

#include <QStringList>

QString WindowsName::problem(const QString &path)
{
    QString rest = path.mid(rootLength(path));
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList components = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : components) {
        const QString why = componentProblem(component);
        if (!why.isEmpty())
            return QStringLiteral("Windows does not allow the name \"%1\": %2").arg(component, why);
    }
    return QString();
}

QString WindowsName::withoutLongPathPrefix(const QString &path)
{
    const auto isSeparator = [&path](int i) {
        return path.at(i) == QLatin1Char('\\') || path.at(i) == QLatin1Char('/');
    };
    // Example: "\\?\C:\x" gives "C:\x", and "\\?\UNC\srv\share" gives "\\srv\share", keeping the
    // path's own first two separators.
    if (path.size() < 4 || !isSeparator(0) || !isSeparator(1) || path.at(2) != QLatin1Char('?') ||
        !isSeparator(3))
        return path;
    const QString rest = path.mid(4);
    if (rest.size() >= 2 && rest.at(0).isLetter() && rest.at(1) == QLatin1Char(':'))
        return rest;
    if (rest.size() > 4 && rest.left(3).compare(QLatin1String("UNC"), Qt::CaseInsensitive) == 0 &&
        (rest.at(3) == QLatin1Char('\\') || rest.at(3) == QLatin1Char('/')))
        return path.left(2) + rest.mid(4);
    // Any other form after the prefix is returned unchanged.
    return path;
}

QString WindowsName::componentProblem(const QString &component)
{
    // Exempted before the trailing-dot rule, which would otherwise flag both.
    if (component == QLatin1String(".") || component == QLatin1String(".."))
        return QString();
    if (isDeviceName(component))
        return QStringLiteral("it is the name of a device");
    // Needs a non-empty component; problem guarantees this by skipping empty parts.
    const QChar last = component.at(component.size() - 1);
    if (last == QLatin1Char('.') || last == QLatin1Char(' '))
        return QStringLiteral("it ends in a dot or a blank, which Windows drops");
    for (const QChar c : component) {
        if (c.unicode() < 32 || QStringLiteral("<>:\"|?*").contains(c))
            return QStringLiteral("it holds a character Windows forbids in names (< > : \" | ? * "
                                  "or a control character)");
    }
    return QString();
}

bool WindowsName::isDeviceName(const QString &component)
{
    // The device is reached whatever follows the first dot, and whatever blanks end the stem.
    const QString stem = component.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList plain = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (plain.contains(stem))
        return true;
    // Example: "lpt9 .log" has the stem "LPT9", four characters ending in 1 to 9, so it is a
    // device; "COM0" and "COM10" are not.
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

// Examples: "C:\a" gives 2, "\\?\C:\a" gives 6, "\\srv\share\a" gives 11 (covering "//srv/share"),
// while "a\b" and "\a" give 0, a leading single slash being left to problem's skipping of empty
// parts.
int WindowsName::rootLength(const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    int start = 0;
    if (text.startsWith(QLatin1String("//?/")) || text.startsWith(QLatin1String("//./")))
        start = 4;
    // "UNC/" counts only after a "//?/" or "//./" prefix.
    if (text.mid(start, 4).compare(QLatin1String("UNC/"), Qt::CaseInsensitive) == 0 && start)
        start += 4;
    else if (start == 0 && text.startsWith(QLatin1String("//")))
        start = 2;
    else if (text.size() >= start + 2 && text.at(start + 1) == QLatin1Char(':') &&
             text.at(start).isLetter())
        return start + 2;
    else
        return start;
    // A share: its server and its name.
    int end = text.indexOf(QLatin1Char('/'), start);
    end = end < 0 ? -1 : text.indexOf(QLatin1Char('/'), end + 1);
    // A share with nothing after its name, as "\\srv\share", takes the whole path as its root.
    return end < 0 ? text.size() : end;
}
