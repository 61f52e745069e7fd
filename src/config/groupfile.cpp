/*
 * Reads the file of group rules. load gets its text through IniFile::readText, and parse splits
 * that text into lines and hands each one to readLine. readLine keeps the current section through
 * a pointer, so each line is judged by the last header met before it. Rules are collected in file
 * order. Each line left out, and a file that could not be read, adds one sentence to the problems
 * list; load puts the read problem ahead of the others.
 */
#include "groupfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kSection = QStringLiteral("Groups");

} // namespace

QString GroupFile::defaultPath(const QString &configPath)
{
    return QFileInfo(configPath).dir().filePath(QStringLiteral("Groups.ini"));
}

GroupFile GroupFile::load(const QString &path)
{
    IniFile::Status status = IniFile::Status::Missing;
    QString problem;
    const QString text = IniFile::readText(path, &status, &problem);
    // A missing file returns before parsing, so its status stays Missing and exists() is false,
    // and the sentence readText wrote is dropped.
    if (status == IniFile::Status::Missing) {
        GroupFile file;
        file.m_path = path;
        return file;
    }
    // An unreadable file gives no text and so no rules; parse sets the status to Read, so it is
    // overwritten just after.
    GroupFile file = parse(path, text);
    file.m_status = status;
    if (status == IniFile::Status::Unreadable)
        file.m_problems.prepend(
            QStringLiteral("%1 could not be read; no user is in a group").arg(file.shownPath()));
    else if (!problem.isEmpty())
        file.m_problems.prepend(QDir::toNativeSeparators(problem));
    return file;
}

GroupFile GroupFile::parse(const QString &path, const QString &text)
{
    GroupFile file;
    file.m_path = path;
    file.m_status = IniFile::Status::Read;
    Section section = Section::None;
    const QVector<QStringRef> lines =
        text.splitRef(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QStringRef &line : lines)
        file.readLine(line.toString(), &section);
    return file;
}

QString GroupFile::shownPath() const
{
    return QDir::toNativeSeparators(m_path);
}

void GroupFile::readLine(const QString &line, Section *section)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        // "[ groups ]" trims to "groups", which matches kSection whatever its case.
        const QString name = text.mid(1, text.size() - 2).trimmed();
        *section =
            name.compare(kSection, Qt::CaseInsensitive) == 0 ? Section::Groups : Section::Other;
        if (*section == Section::Other)
            m_problems << QStringLiteral("%1: [%2] is not [Groups]; its lines were left out")
                              .arg(shownPath(), name);
        return;
    }
    // The header of another section was reported once, so its lines are dropped quietly.
    if (*section == Section::Other)
        return;
    if (*section == Section::None) {
        m_problems << QStringLiteral("%1: \"%2\" stands before [Groups]; it was left out")
                          .arg(shownPath(), text);
        return;
    }
    const int equals = text.indexOf(QLatin1Char('='));
    // The split is at the first "=", so "a=b=c" gives pattern "a" and group "b=c"; with no "="
    // both are empty and the line is reported.
    const QString pattern = equals < 0 ? QString() : text.left(equals).trimmed();
    const QString group = equals < 0 ? QString() : text.mid(equals + 1).trimmed();
    if (pattern.isEmpty() || group.isEmpty()) {
        m_problems << QStringLiteral("%1: \"%2\" in [Groups] is not \"pattern = group name\"; it "
                                     "was left out")
                          .arg(shownPath(), text);
        return;
    }
    m_rules << Rule{pattern, group};
}
