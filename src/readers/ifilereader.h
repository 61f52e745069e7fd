#ifndef IFILEREADER_H
#define IFILEREADER_H

#include "locationread.h"
#include "usagetable.h"

#include <QString>

// Turns one log location (a file or a folder, as the product's reader expects) into usage
// rows. Readers keep no state between calls and never fail outward: a location that cannot
// be read gives an empty table, and says so.
class IFileReader
{
public:
    virtual ~IFileReader() = default;

    // The rows of the location at path, with whether it was read, missing or unreadable.
    virtual LocationRead readLocation(const QString &path) = 0;

    // The rows alone.
    UsageTable read(const QString &path) { return readLocation(path).table; }
};

#endif // IFILEREADER_H
