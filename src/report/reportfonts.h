#ifndef REPORTFONTS_H
#define REPORTFONTS_H

#include <QFont>
#include <QString>

// The fonts the report and the summary are laid out with, carried inside the programs rather
// than taken from the machine, so that the same answer prints the same pages everywhere: a
// sans and a serif family (DejaVu's faces under names of our own), loaded as application fonts.
// The window's own widgets keep the system's fonts.
class ReportFonts
{
public:
    // Loads the carried fonts once; true when they are there. Call it from the thread the
    // application runs in before printing elsewhere; later calls only answer.
    static bool load();

    static QString sans() { return QStringLiteral("Plinthra Sans"); }
    static QString serif() { return QStringLiteral("Plinthra Serif"); }
    // What a report's text is in where its markup names no family, and its page numbers.
    static QFont documentFont();
    // The markup with the families it names ("Times New Roman", "Arial") replaced by the
    // carried ones they stand for.
    static QString carried(const QString &markup);
};

#endif // REPORTFONTS_H
