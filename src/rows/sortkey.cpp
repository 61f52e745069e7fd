#include "sortkey.h"

quint32 SortKey::ofSeconds(qint64 seconds)
{
    // The last representable second is reserved for invalid date-times.
    if (seconds < 0 || seconds >= qint64(Invalid))
        return Invalid;
    return quint32(seconds);
}
