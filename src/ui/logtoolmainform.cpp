#include "logtoolmainform.h"

#include "exportenvironment.h"
#include "usagereportwriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <initializer_list>

namespace {

// How long Cancel waits for the export to stop before the window stops waiting for it.
constexpr int kCancelWait = 1000;

// The narrowest a row label may be; it grows with its text, whatever the font and scale.
constexpr int kLabelMinimumWidth = 80;

QLabel *rowLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setMinimumWidth(kLabelMinimumWidth);
    return label;
}

} // namespace

LogToolMainForm::LogToolMainForm(const ExportEnvironment &environment, QWidget *parent,
                                 Qt::WindowFlags flags)
    : QWidget(parent, flags), m_environment(environment)
{
    build();
}

LogToolMainForm::~LogToolMainForm()
{
    // The export works on this form's environment: it stops at its next step, and the worker
    // waits for it as it goes.
    *m_cancel = true;
}

void LogToolMainForm::build()
{
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    buildProductRow(grid);
    buildPathRows(grid);
    buildOptionsRow(grid);
    buildButtonRow(grid);
    buildStatusRows(grid);
    setLayout(grid);
    setInitialState();
    connectWidgets();
    describeProduct();
    fillRememberedFolder();
}

void LogToolMainForm::buildProductRow(QGridLayout *grid)
{
    QLabel *productLabel = rowLabel(tr("&Product:"));
    grid->addWidget(productLabel, 0, 0);
    productCombo = new QComboBox;
    productCombo->setObjectName(QStringLiteral("productCombo"));
    productLabel->setBuddy(productCombo);
    const QStringList products = m_environment.store().products();
    for (const QString &code : products) {
        if (code.isEmpty())
            continue;
        const bool readable = m_environment.hasReader(code);
        productCombo->addItem(readable ? code : tr("%1 (no reader)").arg(code), code);
        if (!readable)
            productCombo->setItemData(productCombo->count() - 1,
                                      tr("The tool has no reader for this code: "
                                         "exporting it writes nothing."),
                                      Qt::ToolTipRole);
    }
    productCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The first product that can be exported, rather than one that sorts first but has no
    // reader.
    for (int index = 0; index < productCombo->count(); ++index) {
        if (m_environment.hasReader(productCombo->itemData(index).toString())) {
            productCombo->setCurrentIndex(index);
            break;
        }
    }
    auto *productRow = new QHBoxLayout;
    productRow->addWidget(productCombo);
    productRow->addStretch(1);
    grid->addLayout(productRow, 0, 1, 1, 2);
}

void LogToolMainForm::buildPathRows(QGridLayout *grid)
{
    filePathLabel = rowLabel(tr("File Path:"));
    filePathLabel->setObjectName(QStringLiteral("filePathLabel"));
    grid->addWidget(filePathLabel, 1, 0);
    filePathEdit = new QLineEdit;
    filePathEdit->setObjectName(QStringLiteral("filePathEdit"));
    grid->addWidget(filePathEdit, 1, 1);
    selectFilePathBtn = new QPushButton(tr("Select"));
    selectFilePathBtn->setObjectName(QStringLiteral("selectFilePathBtn"));
    grid->addWidget(selectFilePathBtn, 1, 2);

    grid->addWidget(rowLabel(tr("Export Path:")), 2, 0);
    exportPathEdit = new QLineEdit;
    exportPathEdit->setObjectName(QStringLiteral("exportPathEdit"));
    grid->addWidget(exportPathEdit, 2, 1);
    selectPathBtn = new QPushButton(tr("&Select"));
    selectPathBtn->setObjectName(QStringLiteral("selectPathBtn"));
    grid->addWidget(selectPathBtn, 2, 2);
}

void LogToolMainForm::buildOptionsRow(QGridLayout *grid)
{
    // Optional, and off unless asked for: a plain export writes the report of every row.
    auto *optionsRow = new QHBoxLayout;
    rangeCheck = new QCheckBox(tr("Only &from"));
    rangeCheck->setObjectName(QStringLiteral("rangeCheck"));
    fromEdit = new QDateEdit(QDate::currentDate().addMonths(-1));
    fromEdit->setObjectName(QStringLiteral("fromEdit"));
    toEdit = new QDateEdit(QDate::currentDate());
    toEdit->setObjectName(QStringLiteral("toEdit"));
    for (QDateEdit *edit : {fromEdit, toEdit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
        connect(rangeCheck, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    }
    optionsRow->addWidget(rangeCheck);
    optionsRow->addWidget(fromEdit);
    auto *toLabel = new QLabel(tr("&to"));
    toLabel->setBuddy(toEdit);
    optionsRow->addWidget(toLabel);
    optionsRow->addWidget(toEdit);
    optionsRow->addSpacing(12);
    // The report by default, as it always was; the summary alone spares a long report.
    auto *writeLabel = new QLabel(tr("&Write:"));
    writeCombo = new QComboBox;
    writeCombo->setObjectName(QStringLiteral("writeCombo"));
    writeCombo->addItem(tr("The report"), int(WriteReport));
    writeCombo->addItem(tr("The summary"), int(WriteSummary));
    writeCombo->addItem(tr("The report and the summary"), int(WriteReport | WriteSummary));
    writeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    writeLabel->setBuddy(writeCombo);
    optionsRow->addWidget(writeLabel);
    optionsRow->addWidget(writeCombo);
    optionsRow->addStretch(1);
    grid->addLayout(optionsRow, 3, 0, 1, 3);
}

void LogToolMainForm::buildButtonRow(QGridLayout *grid)
{
    auto *buttonRow = new QHBoxLayout;
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // A busy bar shows no text, so the stage stands beside the bar, and the bar keeps it only
    // for those who hear the window rather than see it: drawn twice it would read as two.
    progressBar->setTextVisible(false);
    stageLabel = new QLabel;
    stageLabel->setObjectName(QStringLiteral("stageLabel"));
    cancelBtn = new QPushButton(tr("&Cancel"));
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    buttonRow->addWidget(stageLabel);
    buttonRow->addWidget(progressBar, 1);
    buttonRow->addWidget(cancelBtn);
    buttonRow->addStretch(0);
    exportBtn = new QPushButton(tr("&Export"));
    exportBtn->setObjectName(QStringLiteral("exportBtn"));
    exportBtn->setDefault(true);
    buttonRow->addWidget(exportBtn);
    grid->addLayout(buttonRow, 4, 0, 1, 3);
}

void LogToolMainForm::buildStatusRows(QGridLayout *grid)
{
    // The status line has the window's whole width to itself, and the window grows to show it
    // whole (see fitStatus).
    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setTextFormat(Qt::PlainText);
    grid->addWidget(statusLabel, 5, 0, 1, 3);
    auto *statusRow = new QHBoxLayout;
    openBtn = new QPushButton(tr("&Open"));
    openBtn->setObjectName(QStringLiteral("openBtn"));
    showFolderBtn = new QPushButton(tr("Show in fo&lder"));
    showFolderBtn->setObjectName(QStringLiteral("showFolderBtn"));
    statusRow->addStretch(1);
    statusRow->addWidget(openBtn);
    statusRow->addWidget(showFolderBtn);
    grid->addLayout(statusRow, 6, 0, 1, 3);
}

void LogToolMainForm::setInitialState()
{
    exportPathEdit->setReadOnly(true);
    // Nothing to type there: Tab goes from the product to the buttons.
    exportPathEdit->setFocusPolicy(Qt::NoFocus);
    exportBtn->setEnabled(false);
    filePathLabel->hide();
    filePathEdit->hide();
    filePathEdit->setReadOnly(true);
    selectFilePathBtn->hide();
    progressBar->hide();
    stageLabel->hide();
    cancelBtn->hide();
    openBtn->hide();
    showFolderBtn->hide();
    if (!m_environment.hasConfiguration()) {
        productCombo->setEnabled(false);
        showStatus(tr("Cannot read the product configuration %1: it is missing, "
                      "unreadable or lists no products.")
                       .arg(QDir::toNativeSeparators(m_environment.configPath())));
    }
}

void LogToolMainForm::connectWidgets()
{
    connect(exportBtn, &QAbstractButton::clicked, this, &LogToolMainForm::onExportBtnDataClick);
    connect(selectPathBtn, &QAbstractButton::clicked, this, &LogToolMainForm::onSelectPathBtnClick);
    connect(cancelBtn, &QAbstractButton::clicked, this, &LogToolMainForm::cancelExport);
    connect(&m_worker, &ExportWorker::finished, this, &LogToolMainForm::finishExport);
    connect(&m_worker, &ExportWorker::progressed, this, [this](const ExportJob::Progress &step) {
        // Once Cancel is pressed the window says "Cancelling…" until the end is said.
        if (!m_cancel->load())
            showProgress(step);
    });
    connect(productCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LogToolMainForm::describeProduct);
    connect(rangeCheck, &QCheckBox::toggled, this, &LogToolMainForm::rangeChanged);
    connect(fromEdit, &QDateEdit::dateChanged, this, &LogToolMainForm::rangeChanged);
    connect(toEdit, &QDateEdit::dateChanged, this, &LogToolMainForm::rangeChanged);
    connect(openBtn, &QAbstractButton::clicked, this, [this] { openInDesktop(m_lastReport); });
    connect(showFolderBtn, &QAbstractButton::clicked, this,
            [this] { openInDesktop(QFileInfo(m_lastReport).absolutePath()); });
}

void LogToolMainForm::fillRememberedFolder()
{
    const QString folder = QSettings().value(lastFolderKey()).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    exportPathEdit->setText(folder);
    exportBtn->setEnabled(m_environment.hasConfiguration());
}

void LogToolMainForm::openInDesktop(const QString &path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    // Without a desktop session nothing opens, and a click that does nothing says nothing; a
    // second click says it again in the same place.
    statusLabel->setText(m_statusText + QLatin1Char('\n') +
                         tr("Could not open %1: no program to open it was found (is "
                            "there a desktop session?).")
                             .arg(QDir::toNativeSeparators(path)));
    fitStatus();
}

void LogToolMainForm::fitStatus()
{
    QWidget *top = window();
    if (!top->isVisible() || !layout())
        return;
    // The wrapped status line makes the form's height depend on its width, which a window
    // does not follow by itself: it is grown by what the form lacks.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalMinimumSize().height();
    if (needed > height()) {
        m_grownBy += needed - height();
        top->resize(top->width(), top->height() + needed - height());
    } else if (needed < height() && m_grownBy > 0) {
        // Back, once a shorter line follows, by what a longer one added; never below the size
        // its user gave it.
        const int less = std::min(m_grownBy, height() - needed);
        m_grownBy -= less;
        top->resize(top->width(), top->height() - less);
    }
}

void LogToolMainForm::describeProduct()
{
    if (isExporting() || !m_environment.hasConfiguration())
        return;
    const QString code = selectedProduct();
    if (!code.isEmpty() && !m_environment.hasReader(code))
        showStatus(tr("The tool has no reader for %1, so exporting it writes "
                      "nothing. Codes with a reader: %2.")
                       .arg(code, m_environment.codesWithReader().join(QStringLiteral(", "))));
    else
        showStatus(QString());
}

QString LogToolMainForm::selectedProduct() const
{
    return productCombo->currentData().toString();
}

void LogToolMainForm::showStatus(const QString &text)
{
    m_statusText = text;
    m_rangeRefused = false;
    statusLabel->setText(text);
    openBtn->hide();
    showFolderBtn->hide();
    fitStatus();
}

void LogToolMainForm::onExportBtnDataClick()
{
    // A cancelled export the window stopped waiting for still holds its files until it has
    // stopped: the new one starts then.
    if (m_abandoned && exportBtn->isEnabled()) {
        m_queued = true;
        exportBtn->setEnabled(false);
        showStatus(tr("Waiting for the cancelled export to stop; this export starts "
                      "then."));
        return;
    }
    // One export at a time: a click while one runs is not queued.
    if (isExporting() || !exportBtn->isEnabled())
        return;
    startExport();
}

void LogToolMainForm::startExport()
{
    // Refused before anything is read: a reversed range would replace the reports with empty
    // ones.
    if (rangeCheck->isChecked() && fromEdit->date() > toEdit->date()) {
        showStatus(
            tr("Nothing was exported: the \"from\" date %1 lies after the "
               "\"to\" date %2.")
                .arg(fromEdit->date().toString(Qt::ISODate), toEdit->date().toString(Qt::ISODate)));
        m_rangeRefused = true;
        fromEdit->setFocus();
        return;
    }
    ExportRequest request;
    request.productCode = selectedProduct();
    request.folder = exportPathEdit->text();
    if (rangeCheck->isChecked()) {
        request.from = fromEdit->date();
        request.to = toEdit->date();
    }
    const int write = writeCombo->currentData().toInt();
    request.report = write & WriteReport;
    request.summary = write & WriteSummary;

    m_cancel = std::make_shared<std::atomic_bool>(false);
    exportBtn->setEnabled(false);
    setChoicesEnabled(false);
    cancelBtn->setEnabled(true);
    cancelBtn->show();
    progressBar->setRange(0, 0);
    showStage(tr("Starting"));
    progressBar->show();
    stageLabel->show();
    showStatus(tr("Exporting %1...").arg(request.productCode));

    m_worker.start(m_environment, request, m_cancel);
}

bool LogToolMainForm::stopExport(int msecs)
{
    cancelExport();
    return m_worker.waitForEnd(msecs);
}

void LogToolMainForm::cancelExport()
{
    if (!isExporting() || m_abandoned)
        return;
    *m_cancel = true;
    cancelBtn->setEnabled(false);
    progressBar->setRange(0, 0);
    showStage(tr("Cancelling…"));
    // Every stage stops at its next step, but a long report is laid out in one piece: the
    // window does not wait for that. Nothing of the export is kept either way.
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancel;
    QTimer::singleShot(kCancelWait, this, [this, cancelled] {
        if (isExporting() && m_cancel == cancelled)
            abandonExport();
    });
}

void LogToolMainForm::abandonExport()
{
    m_abandoned = true;
    ExportOutcome outcome;
    outcome.status = ExportOutcome::Cancelled;
    outcome.productCode = selectedProduct();
    endExport(outcome);
}

void LogToolMainForm::finishExport(const ExportOutcome &outcome)
{
    if (!m_abandoned) {
        endExport(outcome);
        return;
    }
    // Its end was already said when the window stopped waiting for it.
    m_abandoned = false;
    exportBtn->setEnabled(!exportPathEdit->text().isEmpty());
    if (m_queued) {
        m_queued = false;
        startExport();
    }
}

void LogToolMainForm::endExport(const ExportOutcome &outcome)
{
    progressBar->hide();
    stageLabel->hide();
    cancelBtn->hide();
    exportBtn->setEnabled(true);
    setChoicesEnabled(true);
    showStatus(outcome.sentence() + QLatin1Char('.'));
    if (outcome.succeeded() && !outcome.writtenPaths.isEmpty()) {
        m_lastReport = outcome.writtenPaths.constFirst();
        openBtn->show();
        showFolderBtn->show();
        fitStatus();
    }
    emit exportFinished(outcome);
}

void LogToolMainForm::showProgress(const ExportJob::Progress &step)
{
    if (step.stage == ExportJob::Progress::Reading && step.total > 0) {
        // The logs read so far and the part of this one, in thousandths of all.
        const double within = step.bytes > 0 ? double(step.bytesRead) / double(step.bytes) : 0;
        progressBar->setRange(0, 1000);
        progressBar->setValue(int(1000 * (step.current - 1 + std::min(within, 1.0)) / step.total));
    } else {
        // A stage without a count shows as busy.
        progressBar->setRange(0, step.total);
        progressBar->setValue(step.current);
    }
    showStage(step.text());
}

void LogToolMainForm::showStage(const QString &stage)
{
    progressBar->setFormat(stage);
    stageLabel->setText(stage);
}

// What is chosen for an export stays as it was while it runs: a change then would change
// nothing of it.
void LogToolMainForm::setChoicesEnabled(bool enabled)
{
    for (QWidget *choice :
         std::initializer_list<QWidget *>{productCombo, selectPathBtn, rangeCheck, writeCombo})
        choice->setEnabled(enabled && m_environment.hasConfiguration());
    fromEdit->setEnabled(enabled && rangeCheck->isChecked());
    toEdit->setEnabled(enabled && rangeCheck->isChecked());
}

// A range refused as reversed is said until it is put right, and no longer.
void LogToolMainForm::rangeChanged()
{
    if (m_rangeRefused && (!rangeCheck->isChecked() || fromEdit->date() <= toEdit->date()))
        showStatus(QString());
}

void LogToolMainForm::onSelectPathBtnClick()
{
    QSettings settings;
    QString start = settings.value(lastFolderKey()).toString();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = exportPathEdit->text();
    // Not the program's working folder, which means nothing to its user.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto *dialog = new QFileDialog(this, QString(), QString(), QString());
    dialog->setWindowTitle(tr("Select Export Path"));
    dialog->setDirectory(start);
    dialog->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setViewMode(QFileDialog::Detail);
    if (dialog->exec() == QDialog::Accepted) {
        const QStringList selected = dialog->selectedFiles();
        if (!selected.isEmpty()) {
            exportPathEdit->setText(selected.first());
            exportBtn->setEnabled(!isExporting());
            settings.setValue(lastFolderKey(), selected.first());
            // The folder chosen, the next step is to export: Enter must not reopen the dialog.
            exportBtn->setFocus();
        }
    }
    delete dialog;
}

void LogToolMainForm::keyPressEvent(QKeyEvent *event)
{
    // Outside a dialog buttons do not take Enter themselves: the focused button gets it, and
    // otherwise Export, the default.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        if (!button)
            button = exportBtn;
        if (button->isEnabled() && button->isVisible())
            button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
