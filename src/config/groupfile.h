#ifndef GROUPFILE_H
#define GROUPFILE_H

#include "inifile.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// Which department a user belongs to, from a file of the site's own (Groups.ini): one [Groups]
// section of "pattern = group name" lines, in the order they are to be tried. A pattern is a
// user name, or one with "*" (any characters) and "?" (one character). Read only, never
// written.
//
//     [Groups]
//     *@design.example = Design
//     j.* = Engineering
class GroupFile
{
public:
    struct Rule
    {
        QString pattern;
        QString group;
    };

    // The file beside the product configuration that is read when none is named.
    static QString defaultPath(const QString &configPath);
    // Reads path; a missing file has no rules and no problems.
    static GroupFile load(const QString &path);
    static GroupFile parse(const QString &path, const QString &text);

    bool exists() const { return m_status != IniFile::Status::Missing; }
    // The rules in file order.
    const QVector<Rule> &rules() const { return m_rules; }
    // A sentence for a file that could not be read, for each line of [Groups] that is not
    // "pattern = group name", and for lines outside [Groups].
    const QStringList &problems() const { return m_problems; }
    QString shownPath() const;

private:
    enum class Section
    {
        None,
        Groups,
        Other
    };
    void readLine(const QString &line, Section *section);

    QString m_path;
    IniFile::Status m_status = IniFile::Status::Missing;
    QVector<Rule> m_rules;
    QStringList m_problems;
};

#endif // GROUPFILE_H
