/*
 * Tests ProductConfigStore, which reads products, configuration records and a report header from
 * an INI file, and IniFile, the parser beneath it, against what QSettings made of the same files.
 * Each case writes a fresh file through writeIni, builds a store or parses text, then checks
 * products, configNames, config, reportHeader, fileStatus and problem. The rows that compare with
 * QSettings come from static helpers grouped by topic. readsFilesAsQSettingsDid also asks
 * QSettings itself, so every listed difference must still hold. Other cases cover encodings,
 * special files that must not be read, files that QSettings wrote, and name case rules per
 * platform.
 */
#include "inifile.h"
#include "productconfigstore.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Lets FileStatus values fill a QTest data column.
Q_DECLARE_METATYPE(ProductConfigStore::FileStatus)

// Every case writes its own file: QSettings caches a parsed file per path within a process.
class TestProductConfigStore : public QObject
{
    Q_OBJECT

private:
    // Parent folder of every case's files, removed with the folder when the test object goes.
    QTemporaryDir m_dir;
    // Counts the folders made so far, so no two cases in one run share a path.
    int m_counter = 0;

    QString newIniPath()
    {
        // A new folder per call, e.g. case1, case2, keeps the file name ProductConfig.ini while
        // giving each case an unused path.
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_counter));
        QDir().mkpath(folder);
        return folder + QStringLiteral("/ProductConfig.ini");
    }

    QString writeIni(const QByteArray &content)
    {
        const QString path = newIniPath();
        TestSupport::writeFile(path, content);
        return path;
    }

    // Rows of readsFilesAsQSettingsDid, by topic.
    static void addRow(const char *name, const QByteArray &content, const QString &group,
                       const QString &key, const QString &expected,
                       const QString &difference = QString());
    // A row that reads Company of the group Main, whose lines are given.
    static void addCompanyRow(const char *name, const QByteArray &lines, const QString &expected,
                              const QString &difference = QString());
    static void addNameRows();
    static void addQuotedRows();
    static void addEscapeRows();
    static void addCommentAndCommaRows();
    static void addOtherValueRows();

    // The text the store made of a value when QSettings read the file: a list joined again,
    // anything else converted to text; a null text when the key is absent.
    static QString settingsText(const QString &path, const QString &group, const QString &key)
    {
        QSettings settings(path, QSettings::IniFormat);
        // Values are decoded as UTF-8 so non-ASCII text compares with the store's reading.
        settings.setIniCodec("UTF-8");
        settings.beginGroup(group);
        if (!settings.contains(key))
            return QString();
        const QVariant value = settings.value(key);
        // A value QSettings split at commas is joined with ", ". So "Acme, Inc." comes back
        // unchanged, while "u,v.csv" becomes "u, v.csv", which is why the comma rows are listed as
        // differences.
        const QString text = value.type() == QVariant::StringList
                                 ? value.toStringList().join(QStringLiteral(", "))
                                 : value.toString();
        // An empty value gives an empty but non-null text, which keeps a key written empty apart
        // from an absent key.
        return text.isNull() ? QString(QLatin1String("")) : text;
    }

private slots:
    void productsAreSortedAndUnique_data();
    void productsAreSortedAndUnique();
    void configNamesKeepFileOrderAndEmptyNames();
    void sharedConfigurationNameIsOneRecord();
    void missingGroupAndKeysGiveEmptyTexts();
    void missingFileReadsAsEmpty();
    void unknownNamesGiveNothing();
    void valuesWithCommasComeBackAsText_data();
    void valuesWithCommasComeBackAsText();
    void nonAsciiValuesSurvive();
    void valuesAreReadAsWritten_data();
    void valuesAreReadAsWritten();
    void encodings_data();
    void encodings();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void reportHeaderGroup();
    void readsFilesAsQSettingsDid_data();
    void readsFilesAsQSettingsDid();
    void configurationWrittenByQSettingsIsFound_data();
    void configurationWrittenByQSettingsIsFound();
    void instanceReadsFileBesideExecutable();
    void fileIsNeverWritten();
    void namesMatchAsThePlatformDid_data();
    void namesMatchAsThePlatformDid();
};

void TestProductConfigStore::productsAreSortedAndUnique_data()
{
    QTest::addColumn<QByteArray>("products");
    QTest::addColumn<QStringList>("expected");
    // Products come back sorted and without repeats, not in file order.
    QTest::newRow("ascending, not file order")
        << QByteArray("ZQF|PRX") << QStringList{"PRX", "ZQF"};
    QTest::newRow("duplicate listed once")
        << QByteArray("PRX|DLV|PRX") << QStringList{"DLV", "PRX"};
    // The empty code left by a trailing bar sorts before every other code.
    QTest::newRow("trailing bar adds empty code first")
        << QByteArray("PRX|") << QStringList{"", "PRX"};
    // Upper-case letters sort before lower-case ones, as a plain code-unit comparison orders them.
    QTest::newRow("upper case before lower case")
        << QByteArray("prx|PRX|Zqf") << QStringList{"PRX", "Zqf", "prx"};
    // An empty value still lists one empty code.
    QTest::newRow("empty value") << QByteArray("") << QStringList{""};
}

void TestProductConfigStore::productsAreSortedAndUnique()
{
    QFETCH(QByteArray, products);
    QFETCH(QStringList, expected);
    const ProductConfigStore store(writeIni("[PRODUCT]\nproducts=" + products + "\n"));
    QCOMPARE(store.products(), expected);
}

void TestProductConfigStore::configNamesKeepFileOrderAndEmptyNames()
{
    // PRX lists an empty name between B and A; ZQF has a group but no configs key; only B has a
    // group of its own.
    const ProductConfigStore store(writeIni("[PRODUCT]\nproducts=PRX|ZQF\n"
                                            "[PRX]\nconfigs=B||A\n"
                                            "[ZQF]\n"
                                            "[B]\nCompany=c\n"));
    QCOMPARE(store.configNames("PRX"), (QStringList{"B", "", "A"}));
    // A product without a configs key lists one empty name and reads no configuration.
    QCOMPARE(store.configNames("ZQF"), QStringList{QString()});
    // A listed name without a group of its own still gives a record, as A and the empty name show
    // below.
    QVERIFY(store.config("B"));
    QVERIFY(store.config("A"));
    // The empty name listed between the others is read like any other name.
    QVERIFY(store.config(""));
    // A product code in another case lists nothing.
    QCOMPARE(store.configNames("prx"), QStringList());
}

void TestProductConfigStore::sharedConfigurationNameIsOneRecord()
{
    // DLV is listed twice and both DLV and HWN name Main, yet Main remains one record.
    const ProductConfigStore store(writeIni("[PRODUCT]\nproducts=DLV|HWN|DLV\n"
                                            "[DLV]\nconfigs=Main\n"
                                            "[HWN]\nconfigs=Main|Other\n"
                                            "[Main]\nCompany=Acme\nproduct=Tools\n"
                                            "Platform_Code=x64\nlog_name=usage.log\n"));
    const auto main = store.config("Main");
    QVERIFY(main);
    QCOMPARE(main->company, QString("Acme"));
    QCOMPARE(main->product, QString("Tools"));
    QCOMPARE(main->platformCode, QString("x64"));
    QCOMPARE(main->logName, QString("usage.log"));
    // Every lookup hands out a share of the same record.
    QCOMPARE(store.config("Main").data(), main.data());
    // The repeated DLV in products does not list Main twice.
    QCOMPARE(store.configNames("DLV"), QStringList{"Main"});
}

void TestProductConfigStore::missingGroupAndKeysGiveEmptyTexts()
{
    // Gone has no group at all and Half sets only log_name; both still give records.
    const ProductConfigStore store(writeIni("[PRODUCT]\nproducts=PRX\n[PRX]\nconfigs=Gone|Half\n"
                                            "[Half]\nlog_name=prx.log\n"));
    const auto gone = store.config("Gone");
    QVERIFY(gone);
    QVERIFY(gone->company.isEmpty() && gone->product.isEmpty() && gone->platformCode.isEmpty() &&
            gone->logName.isEmpty());
    const auto half = store.config("Half");
    QVERIFY(half);
    // Keys missing from the group read as empty.
    QCOMPARE(half->company, QString());
    QCOMPARE(half->logName, QString("prx.log"));
}

void TestProductConfigStore::missingFileReadsAsEmpty()
{
    // The folder does not exist either.
    const ProductConfigStore store(m_dir.filePath("nowhere/ProductConfig.ini"));
    // A missing file lists products as one empty code, and that empty code lists one empty name.
    // No record is made for it, and the report header is empty.
    QCOMPARE(store.products(), QStringList{QString()});
    QCOMPARE(store.configNames(QString()), QStringList{QString()});
    QVERIFY(!store.config(QString()));
    QVERIFY(!store.config("Main"));
    QVERIFY(store.reportHeader().isEmpty());
}

void TestProductConfigStore::unknownNamesGiveNothing()
{
    const ProductConfigStore store(writeIni("[PRODUCT]\nproducts=PRX\n[PRX]\nconfigs=Main\n"));
    // A product not in the list gives an empty list, not the single empty name.
    QCOMPARE(store.configNames("ZQF"), QStringList());
    // Names not listed, or listed in another case, give no record.
    QVERIFY(!store.config("main"));
    QVERIFY(!store.config("Other"));
}

void TestProductConfigStore::valuesWithCommasComeBackAsText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // A comma stays inside the text, with or without a blank, quoted or not; an empty value reads
    // as empty.
    QTest::newRow("comma") << QByteArray("Acme, Inc.") << QString("Acme, Inc.");
    QTest::newRow("comma without blank") << QByteArray("Acme,Inc.") << QString("Acme,Inc.");
    QTest::newRow("quoted keeps text") << QByteArray("\"Acme,Inc.\"") << QString("Acme,Inc.");
    QTest::newRow("plain") << QByteArray("Acme") << QString("Acme");
    QTest::newRow("empty") << QByteArray("") << QString();
}

void TestProductConfigStore::valuesWithCommasComeBackAsText()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const ProductConfigStore store(
        writeIni("[PRODUCT]\nproducts=PRX\n[PRX]\nconfigs=Main\n[Main]\nCompany=" + value + "\n"));
    QVERIFY(store.config("Main"));
    QCOMPARE(store.config("Main")->company, expected);
}

void TestProductConfigStore::nonAsciiValuesSurvive()
{
    // UTF-8 bytes for letters beyond ASCII must come back as the same letters.
    const ProductConfigStore store(writeIni(QStringLiteral("[PRODUCT]\nproducts=ZQF\n[ZQF]\n"
                                                           "configs=Main\n[Main]\nCompany=Müller "
                                                           "Ångström\nproduct=Straße\n")
                                                .toUtf8()));
    QVERIFY(store.config("Main"));
    QCOMPARE(store.config("Main")->company, QStringLiteral("Müller Ångström"));
    QCOMPARE(store.config("Main")->product, QStringLiteral("Straße"));
}

void TestProductConfigStore::valuesAreReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("logName");
    // The rows show that commas, semicolons glued to text, # and backslashes are kept, blanks are
    // trimmed unless quoted, and a quote inside the value is kept. Comment lines are skipped, and
    // the last of a repeated key wins.
    QTest::newRow("comma kept") << QByteArray("log_name=u,v.csv") << QString() << "u,v.csv";
    QTest::newRow("empty list items kept") << QByteArray("Company=a,,b") << "a,,b" << QString();
    QTest::newRow("blanks around a comma kept")
        << QByteArray("Company=a , b") << "a , b" << QString();
    QTest::newRow("semicolon inside a value")
        << QByteArray("Company=Plinthra;x") << "Plinthra;x" << QString();
    QTest::newRow("escaped ampersand with semicolon")
        << QByteArray("Company=A &amp; B") << "A &amp; B" << QString();
    QTest::newRow("hash inside a value") << QByteArray("Company=No. #4") << "No. #4" << QString();
    QTest::newRow("backslash kept")
        << QByteArray("log_name=Logs\\Daily") << QString() << "Logs\\Daily";
    QTest::newRow("blanks around key and value")
        << QByteArray("  Company \t=  Acme Ltd \t") << "Acme Ltd" << QString();
    QTest::newRow("quotes around the value")
        << QByteArray("Company=\" Acme; Inc. \"") << " Acme; Inc. " << QString();
    QTest::newRow("quote inside kept") << QByteArray("Company=5\" disk") << "5\" disk" << QString();
    QTest::newRow("comment lines")
        << QByteArray("; Company=x\n  # log_name=y\nCompany=z") << "z" << QString();
    QTest::newRow("last of a repeated key")
        << QByteArray("Company=a\nCompany=b") << "b" << QString();
    QTest::newRow("equals sign in a value") << QByteArray("log_name=a=b") << QString() << "a=b";
    // A lone CR ends a line as LF does.
    QTest::newRow("CR line ends") << QByteArray("Company=a\rlog_name=b") << "a"
                                  << "b";
    // A line with no = is skipped and does not end the group.
    QTest::newRow("line without equals sign")
        << QByteArray("Company\nlog_name=b") << QString() << "b";
    QTest::newRow("empty value") << QByteArray("Company=") << "" << QString();
}

// Values used to be rebuilt from a list at every comma and cut at the first semicolon.
void TestProductConfigStore::valuesAreReadAsWritten()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, company);
    QFETCH(QString, logName);
    // The group is written [ Main ] with blanks, and the same lines go under REPORT_HEADER, so the
    // header map must agree with the record.
    const ProductConfigStore store(writeIni("[PRODUCT]\nproducts=PRX\n[PRX]\nconfigs=Main\n"
                                            "[ Main ]\n" +
                                            lines + "\n[REPORT_HEADER]\n" + lines + "\n"));
    QVERIFY(store.config("Main"));
    QCOMPARE(store.config("Main")->company, company);
    QCOMPARE(store.config("Main")->logName, logName);
    QCOMPARE(store.reportHeader().value("Company"), company);
    // No row counts as a problem: each file is read and its status is Read.
    QCOMPARE(store.fileStatus(), ProductConfigStore::FileStatus::Read);
    QCOMPARE(store.problem(), QString());
}

void TestProductConfigStore::encodings_data()
{
    const QString text = QStringLiteral("[PRODUCT]\r\nproducts=PRX\r\n[PRX]\r\nconfigs=Main\r\n"
                                        "[Main]\r\nCompany=Müller, 東京\r\n");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("problem");
    // Written by hand: the toolkit's UTF-16 encoders add a byte-order mark of their own.
    auto utf16 = [&](bool littleEndian) {
        QByteArray bytes;
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes += littleEndian ? low : high;
            bytes += littleEndian ? high : low;
        }
        return bytes;
    };
    QTest::newRow("UTF-8") << text.toUtf8() << "Müller, 東京" << QString();
    QTest::newRow("UTF-8 with byte-order mark")
        << "\xEF\xBB\xBF" + text.toUtf8() << "Müller, 東京" << QString();
    QTest::newRow("UTF-16 LE with byte-order mark")
        << "\xFF\xFE" + utf16(true) << "Müller, 東京" << QString();
    QTest::newRow("UTF-16 BE with byte-order mark")
        << "\xFE\xFF" + utf16(false) << "Müller, 東京" << QString();
    // Without a byte-order mark, the zero high bytes of the ASCII characters count as NUL bytes,
    // and the file is reported as not text.
    QTest::newRow("UTF-16 without byte-order mark")
        << utf16(true) << QString() << "holds NUL bytes";
    // The Latin-1 byte for ü is not valid UTF-8. It reads as the Unicode replacement character,
    // and the file is still reported.
    QTest::newRow("Latin-1") << QByteArray("[PRODUCT]\nproducts=PRX\n[PRX]\nconfigs=Main\n"
                                           "[Main]\nCompany=M\xFCller\n")
                             << QString::fromUtf8("M\xEF\xBF\xBDller") << "is not UTF-8 text";
    // The junk holds NUL bytes, as the expected problem shows.
    QTest::newRow("binary junk") << TestSupport::junk(4000, 7) << QString() << "holds NUL bytes";
    QTest::newRow("binary junk without NUL bytes")
        << TestSupport::junk(4000, 7).replace('\0', 'x') << QString() << "is not UTF-8 text";
}

// UTF-16, as some editors on Windows save, used to read as an empty file; what is not text
// now says so.
void TestProductConfigStore::encodings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, company);
    QFETCH(QString, problem);
    const QString path = writeIni(content);
    const ProductConfigStore store(path);
    // The status is Read for every row; undecodable text shows only in problem().
    QCOMPARE(store.fileStatus(), ProductConfigStore::FileStatus::Read);
    if (company.isEmpty()) {
        // Where no company is expected, the record may be absent or have an empty company.
        QVERIFY(!store.config("Main") || store.config("Main")->company.isEmpty());
    } else {
        QCOMPARE(store.products(), QStringList{"PRX"});
        QVERIFY(store.config("Main"));
        QCOMPARE(store.config("Main")->company, company);
    }
    if (problem.isEmpty()) {
        QCOMPARE(store.problem(), QString());
    } else {
        // The problem starts with the path, a blank and the reason; more text may follow.
        QVERIFY2(store.problem().startsWith(path + QLatin1Char(' ') + problem),
                 qPrintable(store.problem()));
    }
}

void TestProductConfigStore::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ProductConfigStore::FileStatus>("status");
    using S = ProductConfigStore::FileStatus;
    // Only the missing file gets Missing; every other kind, existing but not a regular file, gets
    // Unreadable.
    QTest::newRow("missing") << "missing" << S::Missing;
    QTest::newRow("FIFO") << "FIFO" << S::Unreadable;
    QTest::newRow("link to /dev/zero") << "/dev/zero" << S::Unreadable;
    QTest::newRow("link to /dev/urandom") << "/dev/urandom" << S::Unreadable;
    QTest::newRow("folder") << "folder" << S::Unreadable;
    QTest::newRow("link to /proc/self/status") << "/proc/self/status" << S::Unreadable;
    QTest::newRow("link to a file of /sys")
        << "/sys/kernel/mm/transparent_hugepage/enabled" << S::Unreadable;
}

// A FIFO or a device as the configuration used to hang the program at start; a file of /proc
// or /sys was read as text the kernel made up.
void TestProductConfigStore::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(ProductConfigStore::FileStatus, status);
#ifdef Q_OS_WIN
    // On Windows only the missing file and the folder are made.
    if (kind != QLatin1String("missing") && kind != QLatin1String("folder"))
        QSKIP("FIFOs, devices, /proc and symbolic links are POSIX");
#endif
    const QString folder = m_dir.filePath(QStringLiteral("special%1").arg(++m_counter));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ProductConfig.ini");
    // For the missing row nothing is created: the folder exists but the file does not.
    if (kind == QLatin1String("FIFO"))
        QVERIFY(TestSupport::makeFifo(path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind.startsWith(QLatin1Char('/')))
        QVERIFY(QFile::link(kind, path));
    const ProductConfigStore store(path);
    QCOMPARE(store.fileStatus(), status);
    // Every kind, the missing file included, reports a problem that starts with the path.
    QVERIFY(store.problem().startsWith(path + QLatin1Char(' ')));
    // Nothing is read: products behave as with an empty file.
    QCOMPARE(store.products(), QStringList{QString()});
    QVERIFY(store.reportHeader().isEmpty());
}

void TestProductConfigStore::reportHeaderGroup()
{
    const ProductConfigStore store(
        writeIni("[PRODUCT]\nproducts=PRX\n"
                 "[REPORT_HEADER]\ncompany=Acme, Inc.\nline1=1 Main St\n"));
    const QMap<QString, QString> header = store.reportHeader();
    // Keys come back as written; a comma does not split the value.
    QCOMPARE(header.value("company"), QString("Acme, Inc."));
    QCOMPARE(header.value("line1"), QString("1 Main St"));
    // Absent keys are absent from the map, not empty entries.
    QVERIFY(!header.contains("line2"));
}

void TestProductConfigStore::readsFilesAsQSettingsDid_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    // A null text: the key is absent.
    QTest::addColumn<QString>("expected");
    // Empty where QSettings read the same; otherwise why we read otherwise.
    QTest::addColumn<QString>("difference");
    // Five helpers add the rows, one topic each, to one data table.
    addNameRows();
    addQuotedRows();
    addEscapeRows();
    addCommentAndCommaRows();
    addOtherValueRows();
}

void TestProductConfigStore::addRow(const char *name, const QByteArray &content,
                                    const QString &group, const QString &key,
                                    const QString &expected, const QString &difference)
{
    QTest::newRow(name) << content << group << key << expected << difference;
}

void TestProductConfigStore::addCompanyRow(const char *name, const QByteArray &lines,
                                           const QString &expected, const QString &difference)
{
    // Wraps the lines under [Main] and reads its Company key.
    addRow(name, "[Main]\n" + lines + "\n", "Main", "Company", expected, difference);
}

void TestProductConfigStore::addNameRows()
{
    // %20 decodes to a blank. In the next row, blanks inside the brackets around the name are
    // trimmed.
    addRow("group with a space", "[Daily%20Logs]\nCompany=x", "Daily Logs", "Company", "x");
    addRow("blanks around a group", "[ Daily%20Logs ]\nCompany=x", "Daily Logs", "Company", "x");
    // %U with four hexadecimal digits gives one UTF-16 unit, and % with two gives a Latin-1
    // character.
    addRow("group beyond Latin-1", "[%U6771%U4EAC]\nCompany=x", "東京", "Company", "x");
    addRow("group in Latin-1 code", "[M%FCller]\nCompany=x", "Müller", "Company", "x");
    addRow("group with a comma", "[a%2Cb]\nCompany=x", "a,b", "Company", "x");
    // Percent signs not followed by a valid code stay as written.
    addRow("percent signs without a code", "[5%zz%U12%]\nCompany=x", "5%zz%U12%", "Company", "x");
    // A backslash in a group name reads as /.
    addRow("backslash in a group", "[Logs\\Daily]\nCompany=x", "Logs/Daily", "Company", "x");
    // QSettings writes a group literally named General as %General, and it reads back as General.
    addRow("group General as QSettings writes it", "[%General]\nCompany=x", "General", "Company",
           "x");
    addRow("key with a space", "[Main]\nline%201=x", "Main", "line 1", "x");
    addRow("key beyond Latin-1", "[Main]\n%U4E2D=x", "Main", "中", "x");
    addRow("key with a comma", "[Main]\na%2Cb=x", "Main", "a,b", "x");
    addRow("group General by hand", "[General]\nCompany=x", "General", "Company", "x",
           "QSettings takes [General] for the keys outside any group");
    addRow("group in UTF-8", "[Müller]\nCompany=x", "Müller", "Company", "x",
           "QSettings reads the bytes of a name as Latin-1");
    addRow("line starting with #", "[Main]\n#Company=x", "Main", "#Company", QString(),
           "QSettings reads a line starting with # as a key");
}

void TestProductConfigStore::addQuotedRows()
{
    addCompanyRow("quoted, escaped quotes", "Company=\"Smith \\\"Ltd\\\"\"", "Smith \"Ltd\"");
    addCompanyRow("quoted, escaped backslash", "Company=\"Logs\\\\Daily\"", "Logs\\Daily");
    addCompanyRow("quoted, \\t and \\n", "Company=\"a\\tb\\nc\"", "a\tb\nc");
    addCompanyRow("quoted, commas", "Company=\"Acme, Inc.\"", "Acme, Inc.");
    addCompanyRow("quoted, semicolons", "Company=\"Acme ;Inc.; x\"", "Acme ;Inc.; x");
    addCompanyRow("quoted, blanks kept", "Company = \"  padded \"  ", "  padded ");
    addCompanyRow("quoted, then a comment", "Company=\"Acme\" ; note", "Acme");
    // A quoted part and plain text after it join: "a,b" followed by ", c" gives a,b, c.
    addCompanyRow("quoted part with a comma, then another", "Company=\"a,b\", c", "a,b, c");
    // A backslash before the CRLF inside quotes joins the next line.
    addCompanyRow("quoted, continued line", "Company=\"Acme \\\r\nLtd\"", "Acme Ltd");
    // An open quote stops at the line's end, so the next line is still read as its own key.
    addCompanyRow("quote left open", "Company=5\" disk\nlog_name=x", "5\" disk",
                  "QSettings runs an open quote on through the next lines");
    addCompanyRow("text after a closing quote", "Company=\"Acme\" Ltd", "Acme Ltd",
                  "QSettings drops the blanks after a closing quote");
}

void TestProductConfigStore::addEscapeRows()
{
    addCompanyRow("escaped backslash", "Company=Logs\\\\Daily", "Logs\\Daily");
    addCompanyRow("escaped quotes", "Company=Smith \\\"Ltd\\\"", "Smith \"Ltd\"");
    // \x and octal codes give characters, and \0 puts a NUL character inside the text.
    addCompanyRow("hexadecimal and octal codes", "Company=M\\xfcller \\x6771\\x4eac \\101\\0z",
                  QString("Müller 東京 A") + QChar(0) + "z");
    // \x takes every hexadecimal digit after it and keeps the low 16 bits: 0x4E2DABC gives 0xDABC.
    addCompanyRow("a code takes every digit that follows", "Company=\\x4e2dabc",
                  QString(QChar(0xDABC)));
    addCompanyRow("one-character escapes", "Company=\\a\\b\\f\\v\\r\\?\\'", "\a\b\f\v\r?'");
    // The escaped tab survives while the raw blank and tab after it are trimmed.
    addCompanyRow("escaped blank kept at the end", "Company=Acme\\t \t", "Acme\t");
    // Backslash-newline continues the value and keeps the next line's leading blanks: "Acme " and
    // "  Ltd" give three blanks.
    addCompanyRow("continued line", "Company=Acme \\\n  Ltd", "Acme   Ltd");
    // An escaped backslash at a line end does not continue the line, so both Company lines stand
    // and the second wins.
    addCompanyRow("escaped backslash at a line end", "Company=a\\\\\nCompany=b\\\\", "b\\");
    addCompanyRow("backslash before a letter", "Company=Logs\\Daily", "Logs\\Daily",
                  "QSettings drops a backslash and the character after it");
}

void TestProductConfigStore::addCommentAndCommaRows()
{
    const QString commaMend = "a comma never makes a list";
    const QString semicolonMend = "a ; glued to text is text";
    // ; after a blank or tab starts a comment and is dropped with it; the rows below show that ;
    // glued to text stays.
    addCompanyRow("comment after a blank", "Company=usage.csv ; written by the installer",
                  "usage.csv");
    addCompanyRow("comment after a tab", "Company=usage.csv\t;x", "usage.csv");
    // A comment at the value's start leaves an empty value, not an absent key.
    addCompanyRow("comment at the value's start", "Company= ;x", "");
    // Comment lines, indented or not, leave Company absent, so the expected text is null.
    addCompanyRow("comment lines", "; Company=x\n  ;Company=y", QString());
    addCompanyRow("hash inside a value", "Company=No. #4", "No. #4");
    addCompanyRow("semicolon glued to text", "Company=Smith &amp; Sons", "Smith &amp; Sons",
                  semicolonMend);
    addCompanyRow("semicolon glued to a file name", "Company=usage.csv;x", "usage.csv;x",
                  semicolonMend);
    // QSettings reads a, b, c as a list, which comes back as "a, b, c" and so differs.
    addCompanyRow("commas with blanks", "Company=a, b ,c", "a, b ,c", commaMend);
    addCompanyRow("comma without blanks", "Company=u,v.csv", "u,v.csv", commaMend);
    // QSettings splits this into Acme and Inc., and the join gives back the same text, so no
    // difference is listed.
    addCompanyRow("comma and one blank", "Company=Acme, Inc.", "Acme, Inc.");
}

void TestProductConfigStore::addOtherValueRows()
{
    addCompanyRow("empty value", "Company=", "");
    addCompanyRow("empty quotes", "Company=\"\"", "");
    addCompanyRow("blanks around key and value", "  Company \t=\t Acme Ltd \t", "Acme Ltd");
    addCompanyRow("equals sign in a value", "Company=a=b", "a=b");
    addCompanyRow("last of a repeated key", "Company=a\n[Other]\n[Main]\nCompany=b", "b");
    addCompanyRow("UTF-8 text", "Company=Müller 東京", "Müller 東京");
    // @@ at the start reads as a single @.
    addCompanyRow("doubled @", "Company=@@Home", "@Home");
    // @String(…) and @ByteArray(…) unwrap to their text; @Invalid() reads as empty.
    addCompanyRow("@String", "Company=\"@String(a, b)\"", "a, b");
    addCompanyRow("@ByteArray", "Company=@ByteArray(Acme)", "Acme");
    addCompanyRow("@Invalid", "Company=@Invalid()", "");
    // @Rect stays as written because it is no text.
    addCompanyRow("@Rect", "Company=@Rect(1 2 3 4)", "@Rect(1 2 3 4)",
                  "QSettings reads a rectangle, which is no text");
}

// Files that QSettings read are read alike, apart from the differences each row names; QSettings
// is asked too, so that the list of differences stays true.
void TestProductConfigStore::readsFilesAsQSettingsDid()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(QString, difference);
    const QString path = writeIni(content);
    // IniFile is asked directly, not through the store.
    const QString ours = IniFile::load(path).value(group, key);
    QCOMPARE(ours, expected);
    // Null-ness must match as well, so an absent key never passes as an empty value.
    QCOMPARE(ours.isNull(), expected.isNull());
    const QString theirs = settingsText(path, group, key);
    if (difference.isEmpty()) {
        QCOMPARE(theirs, expected);
        QCOMPARE(theirs.isNull(), expected.isNull());
    } else {
        // A difference row must really differ from QSettings, in text or in null-ness, or the row
        // fails and prints its note.
        QVERIFY2(theirs != expected || theirs.isNull() != expected.isNull(),
                 qPrintable("QSettings reads it alike: " + difference));
    }
}

void TestProductConfigStore::configurationWrittenByQSettingsIsFound_data()
{
    QTest::addColumn<QByteArray>("codec");
    // Without a codec QSettings writes every character beyond ASCII as an escape.
    QTest::newRow("QSettings' own encoding") << QByteArray();
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
}

void TestProductConfigStore::configurationWrittenByQSettingsIsFound()
{
    QFETCH(QByteArray, codec);
    const QString path = newIniPath();
    // Values hold quotes, semicolons, commas, a leading @, padding blanks, a backslash and
    // non-ASCII text. The group names hold a blank and non-ASCII characters, so QSettings has to
    // escape or quote each kind when writing.
    const QMap<QString, ProductConfigStruct> written{
        {"Daily Logs", {"Smith \"Ltd\"; Sons, Partners", "@Home", " Müller ", "Logs\\Daily"}},
        {"東京 Werk", {"東京, Ltd", "Tool", "x64", "usage;1.csv"}},
    };
    {
        QSettings settings(path, QSettings::IniFormat);
        if (!codec.isEmpty())
            settings.setIniCodec(codec.constData());
        settings.setValue("PRODUCT/products", "PRX");
        settings.setValue("PRX/configs", "Daily Logs|東京 Werk");
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            settings.beginGroup(it.key());
            settings.setValue("Company", it->company);
            settings.setValue("product", it->product);
            settings.setValue("Platform_Code", it->platformCode);
            settings.setValue("log_name", it->logName);
            settings.endGroup();
        }
        settings.setValue("REPORT_HEADER/line 1", "1 Main St, Suite 2");
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    // QSettings encoded the blank in the group name, so the store's percent decoding is exercised.
    QVERIFY(TestSupport::readFile(path).contains("[Daily%20Logs]"));

    const ProductConfigStore store(path);
    // Configuration names keep the order of the configs value, not the map's order.
    QCOMPARE(store.configNames("PRX"), (QStringList{"Daily Logs", "東京 Werk"}));
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const auto config = store.config(it.key());
        QVERIFY2(config, qPrintable(it.key()));
        QCOMPARE(config->company, it->company);
        QCOMPARE(config->product, it->product);
        QCOMPARE(config->platformCode, it->platformCode);
        QCOMPARE(config->logName, it->logName);
    }
    QCOMPARE(store.reportHeader().value("line 1"), QString("1 Main St, Suite 2"));
}

void TestProductConfigStore::instanceReadsFileBesideExecutable()
{
    // The default path is ProductConfig.ini in the application's folder.
    QCOMPARE(ProductConfigStore::defaultFilePath(),
             QCoreApplication::applicationDirPath() + "/ProductConfig.ini");
    QCOMPARE(ProductConfigStore::instance().filePath(), ProductConfigStore::defaultFilePath());
    // instance() returns the same object on every call.
    QCOMPARE(&ProductConfigStore::instance(), &ProductConfigStore::instance());
}

void TestProductConfigStore::fileIsNeverWritten()
{
    const QByteArray content = "[PRODUCT]\r\nproducts=PRX|ZQF\r\n[PRX]\r\nconfigs=Main\r\n"
                               "; a comment\r\n[Main]\r\nCompany=Acme, Inc.\r\n";
    const QString path = writeIni(content);
    // The modification time is taken before the store exists, so any write by the store would
    // change it.
    const QDateTime before = QFileInfo(path).lastModified();
    {
        const ProductConfigStore store(path);
        QCOMPARE(store.products(), (QStringList{"PRX", "ZQF"}));
    }
    // The bytes, comment and CRLF line ends included, must be unchanged.
    QCOMPARE(TestSupport::readFile(path), content);
    QCOMPARE(QFileInfo(path).lastModified(), before);
}

void TestProductConfigStore::namesMatchAsThePlatformDid_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("anyCase");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("keys");
    const QByteArray main = "[Main]\nCompany=Acme\nlog_name=a.log\n";
    QTest::newRow("exact, any case") << main << true << "Main"
                                     << "Company"
                                     << "Acme" << QStringList{"Company", "log_name"};
    QTest::newRow("other case, any case") << main << true << "main"
                                          << "COMPANY"
                                          << "Acme" << QStringList{"Company", "log_name"};
    // With exact names, main does not find [Main]: the value is null and there are no keys.
    QTest::newRow("other case, exact") << main << false << "main"
                                       << "Company" << QString() << QStringList();
    QTest::newRow("exact") << main << false << "Main"
                           << "Company"
                           << "Acme" << QStringList{"Company", "log_name"};
    // Two spellings of one name are one name where case does not count: the last value wins,
    // and the key keeps its first spelling.
    const QByteArray twice = "[Main]\nCompany=first\n[MAIN]\ncompany=second\n";
    // With any case, [MAIN] merges into [Main]; the second value overwrites the first and the key
    // keeps the spelling Company.
    QTest::newRow("written twice, any case") << twice << true << "mAiN"
                                             << "Company"
                                             << "second" << QStringList{"Company"};
    // With exact names, [Main] and [MAIN] stay apart, so MAIN holds only its own key.
    QTest::newRow("written twice, exact") << twice << false << "MAIN"
                                          << "company"
                                          << "second" << QStringList{"company"};
    // Percent codes are decoded before names are compared, so "daily logs" finds [Daily%20Logs];
    // the key list keeps Log_Name as written.
    QTest::newRow("percent-encoded, any case")
        << QByteArray("[Daily%20Logs]\nLog_Name=x\n") << true << "daily logs"
        << "log_name"
        << "x" << QStringList{"Log_Name"};
}

// QSettings matched group and key names whatever their case on Windows and exactly elsewhere;
// a file that worked on one platform keeps working there.
void TestProductConfigStore::namesMatchAsThePlatformDid()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, anyCase);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, keys);
    const IniFile file =
        IniFile::parse(QString::fromUtf8(content),
                       anyCase ? IniFile::Names::CaseInsensitive : IniFile::Names::CaseSensitive);
    QCOMPARE(file.value(group, key), value);
    QCOMPARE(file.value(group, key).isNull(), value.isNull());
    QCOMPARE(file.keys(group), keys);
#ifdef Q_OS_WIN
    // Windows matches names whatever their case; other platforms match them exactly.
    QCOMPARE(IniFile::platformNames(), IniFile::Names::CaseInsensitive);
#else
    QCOMPARE(IniFile::platformNames(), IniFile::Names::CaseSensitive);
#endif
}

QTEST_GUILESS_MAIN(TestProductConfigStore)
#include "tst_productconfigstore.moc"
