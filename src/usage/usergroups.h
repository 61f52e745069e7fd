#ifndef USERGROUPS_H
#define USERGROUPS_H

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Puts users in groups by patterns tried in order, the first that matches a user's name
// winning: a pattern is a name, or one with "*" (any characters, none included) and "?" (one
// character), matched without regard to case. Users no pattern matches are in "(no group)".
class UserGroups
{
public:
    struct Rule
    {
        QString pattern;
        QString group;
    };

    UserGroups() = default;
    explicit UserGroups(const QVector<Rule> &rules);

    bool isEmpty() const { return m_rules.isEmpty(); }
    const QVector<Rule> &rules() const { return m_rules; }
    // The groups in the order their first rule comes, then "(no group)".
    const QStringList &groupNames() const { return m_groupNames; }
    // The group of a user, as a place in groupNames().
    int groupOf(const QString &userName) const;
    // The patterns, in file order, that match none of names.
    QStringList patternsMatchingNone(const QStringList &names) const;

    static const QString &noGroup();
    static bool matches(const QString &pattern, const QString &name);

private:
    QVector<Rule> m_rules;
    // Each rule's group, as a place in m_groupNames.
    QVector<int> m_ruleGroups;
    QStringList m_groupNames;
};

#endif // USERGROUPS_H
