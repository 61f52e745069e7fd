#include "localepoch.h"
#include "loggedmessages.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QtTest>

#include <thread>

// LocalEpoch must answer exactly what QDateTime::toSecsSinceEpoch answers; CTest runs this
// under UTC and under a zone with daylight saving.
class TestLocalEpoch : public QObject
{
    Q_OBJECT

private slots:
    void zoneIsTheOneAsked();
    void agreesWithQtOnGeneratedMoments();
    void agreesWithQtAroundEveryChange();
    void otherTimeSpecs();
};

void TestLocalEpoch::zoneIsTheOneAsked()
{
    // A run meant for a zone with daylight saving that quietly ran in UTC would prove nothing,
    // which is how Windows' C library takes a zone name in TZ.
    const QByteArray asked = TestSupport::askedZone();
    if (asked.isEmpty())
        QSKIP("no zone asked for (PLINTHRA_TEST_ZONE or TZ)");
    const QTimeZone zone(asked);
    QVERIFY2(zone.isValid(), asked.constData());
    for (const QDate &date : {QDate(2024, 1, 15), QDate(2024, 7, 15)}) {
        const QDateTime local(date, QTime(12, 0), Qt::LocalTime);
        QCOMPARE(local.offsetFromUtc(), zone.offsetFromUtc(local));
    }
}

void TestLocalEpoch::agreesWithQtOnGeneratedMoments()
{
    const int count = 200000;
    int mismatches = 0;
    const LoggedMessages log("plinthra.rows.localtime");
    // The days learnt are kept per thread: a thread of its own starts with none.
    std::thread([&mismatches]() {
        QRandomGenerator random(1210);
        for (int i = 0; i < count; ++i) {
            // Mostly clustered moments, as logs give them, and now and then one far away.
            const bool far = random.bounded(20) == 0;
            const QDate date = far ? QDate(1900, 1, 1).addDays(random.bounded(200 * 366))
                                   : QDate(2023, 1, 1).addDays(random.bounded(3 * 366));
            const QTime time = QTime::fromMSecsSinceStartOfDay(random.bounded(86400 * 1000));
            const QDateTime moment(date, time, Qt::LocalTime);
            if (LocalEpoch::seconds(moment) != moment.toSecsSinceEpoch())
                ++mismatches;
        }
    }).join();
    QCOMPARE(mismatches, 0);
    // The quick way must answer the ordinary moments, or the speed-up is gone: days are learnt
    // once, not per moment, and nearly all of them keep one offset.
    const int learnt = log.messages().size();
    const int quick = log.count(QStringLiteral("keeps one offset"));
    QVERIFY2(learnt > 0 && learnt < count / 4, qPrintable(QString::number(learnt)));
    QVERIFY2(quick > learnt * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2").arg(quick).arg(learnt)));
}

void TestLocalEpoch::agreesWithQtAroundEveryChange()
{
    // Every minute, and the seconds next to each hour, of the days around each offset change of
    // the local zone: gaps, repeated hours and the days on either side.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime from(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QTimeZone::OffsetDataList changes = zone.transitions(from, to);
    QList<QDate> days{QDate(2024, 3, 31), QDate(2024, 10, 27)};
    for (const QTimeZone::OffsetData &change : changes)
        days << change.atUtc.toLocalTime().date();
    for (const QDate &day : qAsConst(days)) {
        for (int offset = -1; offset <= 1; ++offset) {
            for (int minute = 0; minute < 24 * 60; ++minute) {
                for (int second : {0, 59}) {
                    const QDateTime moment(day.addDays(offset),
                                           QTime(minute / 60, minute % 60, second), Qt::LocalTime);
                    QCOMPARE(LocalEpoch::seconds(moment), moment.toSecsSinceEpoch());
                }
            }
        }
    }
}

void TestLocalEpoch::otherTimeSpecs()
{
    const QDate date(2024, 10, 27);
    const QTime time(2, 30);
    for (const QDateTime &moment :
         {QDateTime(date, time, Qt::UTC), QDateTime(date, time, Qt::OffsetFromUTC, 5400),
          QDateTime(date, time, QTimeZone("America/New_York")), QDateTime()})
        QCOMPARE(LocalEpoch::seconds(moment), moment.toSecsSinceEpoch());
}

PLINTHRA_ZONED_TEST_MAIN(TestLocalEpoch)
#include "tst_localepoch.moc"
