/*
 * Checks LinePatternMatcher against QRegExp using the same pattern. For the pattern from
 * stampedLinePattern, the matcher is expected to take a linear scan. On every line tried, its
 * found-or-not answer and captures 0 to 3 must equal those of QRegExp::indexIn. Fixed rows pin
 * down edge cases and the expected message capture, a seeded generator builds thirty thousand
 * lines from pieces that decide a match, and one other pattern is checked by itself. sameAsQRegExp
 * is the shared comparison and builds fresh objects on each call.
 */
#include "linepatternmatcher.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Compares the matcher with plain QRegExp::indexIn on one line: found or not, and captures.
bool sameAsQRegExp(const QString &line, QString *difference)
{
    QRegExp reference(LinePatternMatcher::stampedLinePattern());
    LinePatternMatcher matcher(LinePatternMatcher::stampedLinePattern());
    // indexIn returns the match position or -1, so a match anywhere in the line counts, not only
    // at its start; the "text before stamp" row needs this.
    const bool expected = reference.indexIn(line) >= 0;
    const bool found = matcher.search(line);
    if (expected != found) {
        *difference = QStringLiteral("found %1, QRegExp %2").arg(found).arg(expected);
        return false;
    }
    // When neither side finds a match they agree and there are no captures to compare.
    if (!found)
        return true;
    // Captures 0 to 3 are the whole match and three groups; knownLines expects capture 3 to be the
    // message text.
    for (int n = 0; n <= 3; ++n) {
        // capRef gives a reference into the searched line; toString copies it so it can be
        // compared with the QString that QRegExp::cap returns.
        if (matcher.capRef(n).toString() != reference.cap(n)) {
            *difference = QStringLiteral("cap %1: '%2' vs QRegExp '%3'")
                              .arg(n)
                              .arg(matcher.capRef(n).toString(), reference.cap(n));
            return false;
        }
    }
    return true;
}

} // namespace

class TestLinePatternMatcher : public QObject
{
    Q_OBJECT

private slots:
    void usesLinearScanOnlyForStampedPattern();
    void knownLines_data();
    void knownLines();
    void generatedLinesMatchQRegExp();
    void otherPatternsUseQRegExp();
};

void TestLinePatternMatcher::usesLinearScanOnlyForStampedPattern()
{
    // The stamped pattern takes the linear scan, while a pattern such as the one below is expected
    // not to.
    QVERIFY(LinePatternMatcher(LinePatternMatcher::stampedLinePattern()).isLinear());
    QVERIFY(!LinePatternMatcher("(\\d+) (.*)").isLinear());
}

void TestLinePatternMatcher::knownLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    // The message capture keeps the space after the fourth field and the line end: everything
    // after the last bracket of the stamp.
    QTest::newRow("plain") << "2024-03-05 08:00:01 12.345[a][b][c][d] msg\n"
                           << " msg\n";
    QTest::newRow("brackets in message")
        << "2024-03-05 08:00:01 12.345[a][b][c][d] [x] set User [y]\n"
        << " [x] set User [y]\n";
    // Single-digit date and time parts still match, and the match may begin after leading text.
    QTest::newRow("text before stamp") << "xx 2024-3-5 8:0:1 1.2[a][b][c][d]m"
                                       << "m";
    // A longer run of digits before the date still lets the line match; sameAsQRegExp checks the
    // captures against QRegExp.
    QTest::newRow("year with five digits first") << "12024-03-05 08:00:01 1.2[a][b][c][d]m"
                                                 << "m";
    // The empty first field is not taken as a field, yet the line still matches, with the text
    // after the last bracket as its message.
    QTest::newRow("empty field not allowed") << "2024-03-05 08:00:01 1.2[][b][c][d][e]m"
                                             << "m";
    // A null message marks a row that must not match: a stamp and four fields with nothing after
    // them.
    QTest::newRow("nothing after fields") << "2024-03-05 08:00:01 1.2[a][b][c][d]" << QString();
    // Four fraction digits prevent a match, while the rows above show that one to three digits are
    // taken.
    QTest::newRow("too many fraction digits")
        << "2024-03-05 08:00:01 1.2345[a][b][c][d]m" << QString();
    // Digits of another script are still taken as digits: the row expects a match and the message
    // "m".
    QTest::newRow("non-ascii digits")
        << QStringLiteral("٢٠٢٤-03-05 08:00:01 1.2[a][b][c][d]m") << "m";
}

void TestLinePatternMatcher::knownLines()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    QString difference;
    // The matcher must first agree with QRegExp on the row; if it does not, the difference text
    // becomes the failure message.
    QVERIFY2(sameAsQRegExp(line, &difference), qPrintable(difference));
    LinePatternMatcher matcher(LinePatternMatcher::stampedLinePattern());
    // A second matcher checks the message itself, so each row also fixes the expected text and not
    // only the agreement.
    QCOMPARE(matcher.search(line), !message.isNull());
    if (!message.isNull())
        QCOMPARE(matcher.capRef(3).toString(), message);
}

void TestLinePatternMatcher::generatedLinesMatchQRegExp()
{
    // Lines built from the pieces that decide a match: stamps whole and broken, brackets,
    // separators, digits of several scripts.
    const QStringList pieces = {"2024-03-05 08:00:01 12.345[",
                                "2024-3-5 8:0:1 1.2",
                                "99-1-1 1:1:1 1.1[",
                                "[",
                                "]",
                                "][",
                                "]]",
                                "[[",
                                "a",
                                " ",
                                "-",
                                ":",
                                ".",
                                "7",
                                "12",
                                "2024",
                                QStringLiteral("٣"),
                                "\n",
                                "\t",
                                "x][",
                                "a][",
                                "b][",
                                "c]",
                                "d][e"};
    // A fixed seed makes every run try the same lines, so a failure can be reproduced.
    QRandomGenerator random(7);
    int matches = 0;
    LinePatternMatcher matcher(LinePatternMatcher::stampedLinePattern());
    for (int i = 0; i < 30000; ++i) {
        QString line;
        // bounded(1, 28) gives 1 to 27 pieces per line.
        const int count = int(random.bounded(1, 28));
        // On odd i, one position, from 0 to count - 1, is forced to hold the whole stamp piece, so
        // about half the lines carry a full stamp; on even i, -1 matches no k.
        const int stampAt = i % 2 ? int(random.bounded(count)) : -1;
        for (int k = 0; k < count; ++k)
            line += k == stampAt ? pieces.at(0) : pieces.at(int(random.bounded(pieces.size())));
        QString difference;
        if (!sameAsQRegExp(line, &difference))
            QFAIL(qPrintable(QStringLiteral("%1 for line '%2'").arg(difference, line)));
        // This one matcher is searched again on every line, unlike the fresh ones in
        // sameAsQRegExp.
        matches += matcher.search(line) ? 1 : 0;
    }
    // Enough of the lines match for the captures to be compared often.
    QVERIFY2(matches > 3000, qPrintable(QString::number(matches)));
}

void TestLinePatternMatcher::otherPatternsUseQRegExp()
{
    // A pattern other than the stamped one: search finds "12-ab" after the leading "x ", and
    // capRef reads groups the same way.
    LinePatternMatcher matcher("(\\d+)-(\\w+)");
    QVERIFY(matcher.search("x 12-ab"));
    QCOMPARE(matcher.capRef(0).toString(), QString("12-ab"));
    QCOMPARE(matcher.capRef(2).toString(), QString("ab"));
    // After a successful search, a search that finds nothing still returns false.
    QVERIFY(!matcher.search("none"));
}

QTEST_GUILESS_MAIN(TestLinePatternMatcher)
#include "tst_linepatternmatcher.moc"
