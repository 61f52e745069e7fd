#ifndef PDFREADER_H
#define PDFREADER_H

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// Reads produced reports back with poppler's command-line tools, as a reader of the file would
// see them.
class PdfReader
{
public:
    // The text of every page, laid out as on the page; empty when the file is no PDF.
    static QString text(const QString &path)
    {
        return run(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), TestSupport::hostPath(path), QStringLiteral("-")});
    }

    // The "Page size:" line of pdfinfo, e.g. "595 x 842 pts (A4)".
    static QString pageSize(const QString &path)
    {
        const QStringList lines =
            run(QStringLiteral("pdfinfo"), {TestSupport::hostPath(path)}).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("Page size:")))
                return line.mid(10).trimmed();
        }
        return QString();
    }

    // The fonts the file embeds, as pdffonts names them, without a subset's tag ("ABCDEF+").
    static QStringList fonts(const QString &path)
    {
        QStringList names;
        const QStringList lines =
            run(QStringLiteral("pdffonts"), {TestSupport::hostPath(path)}).split(QLatin1Char('\n'));
        // Two heading lines, then a font a line, its name first.
        for (int i = 2; i < lines.size(); ++i) {
            const QString name = lines.at(i).section(QLatin1Char(' '), 0, 0);
            if (!name.isEmpty())
                names << name.mid(name.indexOf(QLatin1Char('+')) + 1);
        }
        return names;
    }

    static int pageCount(const QString &path)
    {
        const QStringList lines =
            run(QStringLiteral("pdfinfo"), {TestSupport::hostPath(path)}).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("Pages:")))
                return line.mid(6).trimmed().toInt();
        }
        return 0;
    }

    // Renders every page to an image file in folder, named prefix-N.ppm; the sorted file names.
    static QStringList renderPages(const QString &path, const QString &folder,
                                   const QString &prefix)
    {
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), TestSupport::hostPath(path),
             TestSupport::hostPath(folder) + QLatin1Char('/') + prefix});
        QStringList files =
            QDir(folder).entryList({prefix + QStringLiteral("-*.ppm")}, QDir::Files, QDir::Name);
        for (QString &file : files)
            file = folder + QLatin1Char('/') + file;
        return files;
    }

private:
    static QString run(const QString &program, const QStringList &arguments)
    {
#ifdef Q_OS_WIN
        return runOnHost(program, arguments);
#else
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
#endif
    }

#ifdef Q_OS_WIN
    // Under Wine the Linux side's poppler tools start as Unix programs, but without the standard
    // handles given and without a handle to wait on: a shell of the Linux side writes their
    // output and then their exit status into files, and the status file's arrival ends the wait.
    static QString runOnHost(const QString &program, const QStringList &arguments)
    {
        const QTemporaryDir scratch;
        const QString output = scratch.filePath(QStringLiteral("output"));
        const QString status = scratch.filePath(QStringLiteral("status"));
        QString command = QStringLiteral("/usr/bin/") + program;
        for (const QString &argument : arguments)
            command += QStringLiteral(" '") + argument + QLatin1Char('\'');
        const QString script =
            QStringLiteral("%1 >'%2' 2>/dev/null; echo $? >'%3.part' && "
                           "mv '%3.part' '%3'")
                .arg(command, TestSupport::hostPath(output), TestSupport::hostPath(status));
        if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}))
            return QString();
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(status) && waited.elapsed() < 120000)
            QThread::msleep(20);
        QFile statusFile(status);
        if (!statusFile.open(QIODevice::ReadOnly) || statusFile.readAll().trimmed() != "0")
            return QString();
        QFile outputFile(output);
        return outputFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(outputFile.readAll())
                                                    : QString();
    }
#endif
};

#endif // PDFREADER_H
