#include "usagerecord.h"

#include "datetimecodec.h"

#include <QThreadStorage>

#include <utility>
#include <vector>

namespace {

// Rows of one log name few distinct days and seconds; their texts are made once and shared.
// Per thread, since readers may run side by side. Days go by their number in eleven years'
// slots, so that a log whose rows jump back and forth over a year or two keeps its texts; times
// by their second of the day, one slot each.
constexpr int kDaySlots = 1 << 12;
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr int kMinutesPerDay = 24 * 60;

struct DateSlot
{
    qint64 julianDay = -1;
    QString text;
};

struct SharedTexts
{
    std::vector<DateSlot> dates = std::vector<DateSlot>(kDaySlots);
    // A null text marks a second not met yet: a time's text is never empty.
    std::vector<QString> times = std::vector<QString>(kSecondsPerDay);
};

// This thread's texts. The thread_local is a bare pointer and Qt's thread storage frees what it
// points to when the thread ends: MinGW-w64 runs a thread_local's destructor after it has freed
// the thread's storage, which crashed every thread of a Windows build that had made rows.
SharedTexts &sharedTexts()
{
    static QThreadStorage<SharedTexts *> owners;
    thread_local SharedTexts *texts = nullptr;
    if (!texts) {
        texts = new SharedTexts;
        owners.setLocalData(texts);
    }
    return *texts;
}

QString sharedDateText(const QDateTime &dateTime)
{
    const qint64 julianDay = dateTime.date().toJulianDay();
    DateSlot &slot = sharedTexts().dates[size_t(julianDay & (kDaySlots - 1))];
    if (slot.julianDay != julianDay) {
        slot.text = DateTimeCodec::dateText(dateTime);
        slot.julianDay = julianDay;
    }
    return slot.text;
}

QString sharedTimeText(const QDateTime &dateTime)
{
    const int second = dateTime.time().msecsSinceStartOfDay() / 1000;
    // The times of one second past the minute lie side by side: a log of whole minutes, as
    // many are, then looks at 11 KiB of slots instead of 675.
    QString &slot = sharedTexts().times[size_t(second % 60 * kMinutesPerDay + second / 60)];
    if (slot.isNull())
        slot = DateTimeCodec::timeText(dateTime);
    return slot;
}

} // namespace

UsageRecord::UsageRecord(QString userName, QString dogNum, const QDateTime &dateTime,
                         QString logAction)
    : m_dateTime(dateTime), m_userName(std::move(userName)), m_dogNum(std::move(dogNum)),
      m_dateText(dateTime.isValid() ? sharedDateText(dateTime) : QString()),
      m_timeText(dateTime.isValid() ? sharedTimeText(dateTime) : QString()),
      m_logAction(std::move(logAction))
{
}
