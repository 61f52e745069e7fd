/*
 * Puts users in groups by the first rule whose pattern matches their name. The constructor gives
 * each distinct group a place in order of its first rule and then appends "(no group)" last.
 * groupOf and patternsMatchingNone both go through matches, a case-insensitive wildcard test with
 * one backtracking point.
 */
#include "usergroups.h"

#include <algorithm>

UserGroups::UserGroups(const QVector<Rule> &rules) : m_rules(rules)
{
    for (const Rule &rule : rules) {
        int place = m_groupNames.indexOf(rule.group);
        if (place < 0) {
            place = m_groupNames.size();
            m_groupNames << rule.group;
        }
        // m_ruleGroups runs parallel to m_rules, so a rule's index gives its group's place
        // directly.
        m_ruleGroups << place;
    }
    m_groupNames << noGroup();
}

const QString &UserGroups::noGroup()
{
    static const QString name = QStringLiteral("(no group)");
    return name;
}

int UserGroups::groupOf(const QString &userName) const
{
    for (int rule = 0; rule < m_rules.size(); ++rule) {
        if (matches(m_rules.at(rule).pattern, userName))
            return m_ruleGroups.at(rule);
    }
    // No rule matched, so the last place is returned, which the constructor filled with "(no
    // group)".
    return m_groupNames.size() - 1;
}

QStringList UserGroups::patternsMatchingNone(const QStringList &names) const
{
    QStringList none;
    for (const Rule &rule : m_rules) {
        const bool any = std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
            return matches(rule.pattern, name);
        });
        if (!any)
            none << rule.pattern;
    }
    return none;
}

// Greedy with one point to go back to: each "*" takes as little as it can, and takes one
// character more whenever what follows it does not match.
bool UserGroups::matches(const QString &pattern, const QString &name)
{
    const auto same = [](QChar a, QChar b) { return a.toCaseFolded() == b.toCaseFolded(); };
    int p = 0;
    int n = 0;
    int star = -1;
    int starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            star = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern.at(p) == QLatin1Char('?') || same(pattern.at(p), name.at(n)))) {
            ++p;
            ++n;
        } else if (star >= 0) {
            // A mismatch after a "*" makes the star take one more character and retries from
            // there: for "a*c" against "abbc", the "c" fails at both "b"s and then matches the
            // last character.
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars can match nothing, so "ab*" still matches "ab".
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}
