#include "reportfonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>

namespace {

Q_LOGGING_CATEGORY(lcFonts, "plinthra.report.fonts")

// The size the document's own font had when it was the system's default: the pages keep it.
constexpr qreal kDocumentPoints = 12.0;

bool loadAll()
{
    bool all = true;
    const QDir fonts(QStringLiteral(":/plinthra/fonts"));
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        if (id < 0)
            qCWarning(lcFonts) << "could not load the carried font" << file;
        all = all && id >= 0;
    }
    return all && !files.isEmpty();
}

} // namespace

// Outside any namespace, as the resource system's initialiser must be.
static void initialiseResources()
{
    Q_INIT_RESOURCE(plinthra_fonts);
}

bool ReportFonts::load()
{
    static QMutex mutex;
    static int loaded = -1;
    const QMutexLocker locker(&mutex);
    // The font database lives in the GUI application: without one there is nothing to load
    // into yet, and a later call, once there is, loads them.
    if (loaded < 0 && !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qCWarning(lcFonts) << "the carried fonts need a QGuiApplication; none is running";
        return false;
    }
    if (loaded < 0) {
        initialiseResources();
        loaded = loadAll() ? 1 : 0;
    }
    return loaded == 1;
}

QFont ReportFonts::documentFont()
{
    load();
    QFont font(sans());
    font.setPointSizeF(kDocumentPoints);
    // Hinting moves glyphs by what each platform's rasteriser prefers; unhinted, every
    // platform places them where the font's own metrics say.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString ReportFonts::carried(const QString &markup)
{
    QString text = markup;
    text.replace(QLatin1String("\"Times New Roman\""),
                 QLatin1Char('"') + serif() + QLatin1Char('"'));
    text.replace(QLatin1String("\"Arial\""), QLatin1Char('"') + sans() + QLatin1Char('"'));
    return text;
}
