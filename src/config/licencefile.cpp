/*
 * Reads the licence counts through IniFile and checks them against the configured products and the
 * product types the logs hold. owned and problems both go through read, which turns the product
 * group's values into counts of zero or more. problems runs checkGroups and checkKeys only when
 * the file was read, so a missing file gives no sentence and an unreadable one gives one. guess,
 * helped by distance, names a near match for a stray group or type.
 */
#include "licencefile.h"

#include "inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

// How many characters to change, add or take away to make one text the other.
int distance(const QString &one, const QString &other)
{
    // Only two rows of the edit table are kept: previous[j] is the distance from the first i-1
    // characters of one to the first j of other.
    QVector<int> previous(other.size() + 1);
    QVector<int> current(other.size() + 1);
    for (int j = 0; j <= other.size(); ++j)
        previous[j] = j;
    for (int i = 1; i <= one.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= other.size(); ++j) {
            const int change = previous[j - 1] + (one.at(i - 1) == other.at(j - 1) ? 0 : 1);
            // This takes the cheapest of a change (or a match), a removal and an addition; for
            // example "Viewr" against "Viewer" costs one addition, so the result is 1.
            current[j] = qMin(change, qMin(previous[j], current[j - 1]) + 1);
        }
        // After the swap, previous is the row just filled. When one is empty the loop never runs,
        // and row 0 gives other.size().
        std::swap(previous, current);
    }
    return previous[other.size()];
}

// "; did you mean 'Delivery Suite'?" for the name that differs from name only in case, or else
// by at most two characters; empty when none does.
QString guess(const QString &name, const QStringList &names)
{
    const auto said = [](const QString &match) {
        return QStringLiteral("; did you mean '%1'?").arg(match);
    };
    // The pass on case alone comes first, so "delivery suite" names 'Delivery Suite' even if an
    // earlier name lies within two edits.
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return said(candidate);
    }
    for (const QString &candidate : names) {
        // The first candidate in list order wins; "Delivery Suit" is one edit from "Delivery
        // Suite".
        if (distance(candidate.toCaseFolded(), name.toCaseFolded()) <= 2)
            return said(candidate);
    }
    return QString();
}

} // namespace

QString LicenceFile::defaultPath(const QString &configPath)
{
    return QFileInfo(configPath).dir().filePath(QStringLiteral("Licences.ini"));
}

LicenceFile LicenceFile::load(const QString &path)
{
    LicenceFile file;
    file.m_path = path;
    file.m_ini = IniFile::load(path);
    return file;
}

QHash<QString, int> LicenceFile::read(const QString &productCode, QStringList *problems) const
{
    QHash<QString, int> owned;
    // A missing file falls through: it has no keys, so nothing is owned and no sentence is added.
    if (m_ini.status() == IniFile::Status::Unreadable) {
        problems->append(QStringLiteral("%1 could not be read; no licences owned are known")
                             .arg(QDir::toNativeSeparators(m_path)));
        return owned;
    }
    const QStringList types = m_ini.keys(productCode);
    for (const QString &type : types) {
        // toInt rejects an empty value and "12 licences"; "-3" parses but is refused below.
        const QString text = m_ini.value(productCode, type).trimmed();
        bool ok = false;
        const int count = text.toInt(&ok);
        if (ok && count >= 0)
            owned.insert(type, count);
        else
            problems->append(QStringLiteral("%1: \"%2 = %3\" in [%4] is not a number of "
                                            "licences; it was left out")
                                 .arg(QDir::toNativeSeparators(m_path), type, text, productCode));
    }
    return owned;
}

QHash<QString, int> LicenceFile::owned(const QString &productCode) const
{
    // The sentences are thrown away; only the counts matter here.
    QStringList problems;
    return read(productCode, &problems);
}

QStringList LicenceFile::problems(const QString &productCode, const QStringList &products,
                                  const QStringList &productTypes) const
{
    QStringList problems;
    read(productCode, &problems);
    // The sentence for an unreadable file came from read; a missing file has no groups worth
    // checking.
    if (m_ini.status() != IniFile::Status::Read)
        return problems;
    checkGroups(productCode, products, &problems);
    checkKeys(productCode, productTypes, &problems);
    return problems;
}

QString LicenceFile::shownPath() const
{
    return QDir::toNativeSeparators(m_path);
}

void LicenceFile::checkGroups(const QString &productCode, const QStringList &products,
                              QStringList *problems) const
{
    const QStringList groups = m_ini.groups();
    // sameName follows the file's Names, so on a case-insensitive platform "[dlv]" counts as
    // product "DLV".
    const auto among = [this](const QString &name, const QStringList &names) {
        return std::any_of(names.cbegin(), names.cend(),
                           [&](const QString &other) { return m_ini.sameName(name, other); });
    };
    for (const QString &group : groups) {
        if (among(group, products))
            continue;
        // The empty group name holds keys written before the first header.
        if (group.isEmpty()) {
            problems->append(QStringLiteral("%1: the lines before the first group belong to no "
                                            "product; they were left out")
                                 .arg(shownPath()));
            continue;
        }
        problems->append(QStringLiteral("%1: [%2] is no configured product; it was left out%3")
                             .arg(shownPath(), group, guess(group, products)));
    }
    if (!among(productCode, groups))
        problems->append(QStringLiteral("%1 has no [%2] group; no licences owned are known for %2")
                             .arg(shownPath(), productCode));
}

void LicenceFile::checkKeys(const QString &productCode, const QStringList &productTypes,
                            QStringList *problems) const
{
    const QStringList types = m_ini.keys(productCode);
    for (const QString &type : types) {
        bool ok = false;
        m_ini.value(productCode, type).trimmed().toInt(&ok);
        // Values that are not integers were already reported by read, so only integers are checked
        // here. An empty productTypes turns this check off, and contains matches the type's case
        // exactly.
        if (ok && !productTypes.isEmpty() && !productTypes.contains(type))
            problems->append(QStringLiteral("%1: \"%2\" in [%3] is no product type the logs hold; "
                                            "it was left out%4")
                                 .arg(shownPath(), type, productCode, guess(type, productTypes)));
    }
    for (const IniFile::PassedOver &line : m_ini.passedOver()) {
        // Passed-over lines are matched to the product by exact text, not by sameName.
        if (line.group == productCode)
            problems->append(QStringLiteral("%1: \"%2\" in [%3] is not \"product type = "
                                            "licences\"; it was left out")
                                 .arg(shownPath(), line.text, productCode));
    }
}
