// Files: new, open, save (asking where another has written the file), export of the
// report, and the question before changes not saved would be lost.

#include "host/app/MainWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

#include "host/Report.h"
#include "host/app/SequenceReport.h"
#include "platform/CheckedFile.h"
#include "platform/FileStamp.h"
#include "platform/MessageBox.h"

namespace kelto::host {

namespace {

// The bytes the file holds now, to tell afterwards whether it was written since;
// none where it cannot be read.
FileStamp stampOf(const QString& file)
{
    QFile f(file);
    QString reason;
    return openRegularFile(f, QIODevice::ReadOnly, &reason) ? FileStamp(file, f.readAll()) : FileStamp();
}

// Asks for a file to write. The dialog adds the chosen filter's suffix to a name
// typed without one; finish() makes the name that will be written (from the name
// and the filter's index), and that name is the one checked: a file already there is
// replaced only when the operator agrees, else the dialog comes back. Empty when
// the operator cancels.
QString askFileToWrite(QWidget* parent, const QString& caption, const QStringList& filters, const QStringList& suffixes,
    const std::function<QString(const QString&, int)>& finish)
{
    QFileDialog dialog(parent, caption, QString(), filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog would check the name before a suffix is added: the window checks instead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(suffixes.value(0));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
        [&](const QString& filter) { dialog.setDefaultSuffix(suffixes.value(filters.indexOf(filter))); });
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString file = finish(dialog.selectedFiles().constFirst(), static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
        const QFileInfo info(file);
        if ((!info.exists() && !info.isSymLink())
            || MsgBox(QStringLiteral("%1 already exists.\nReplace it?").arg(file), mb::YesNo | mb::Exclamation, QStringLiteral("Kelto")) == mb::Yes)
            return file;
    }
    return QString();
}

constexpr int kReportNoticeMs = 10000;

} // namespace

bool MainWindow::openFile(const QString& file)
{
    QString error;
    if (!m_host.ok() || !m_sequence.load(file, *m_host.plugIn(), &error)) {
        reportError(error.isEmpty() ? m_host.error().description() : error);
        return false;
    }
    setFile(file);
    setModified(false);
    m_unticked.clear();
    refreshSequence();
    // The first few in the box, the rest in its details, which scroll: the box and
    // its buttons stay on a small screen however many there are.
    constexpr int kShown = 3;
    const QStringList& problems = m_sequence.loadProblems();
    if (!problems.isEmpty()) {
        QString text = QStringLiteral("Not all of %1 could be read; the rest of it is open.\n\n%2").arg(file, problems.mid(0, kShown).join(QStringLiteral("\n\n")));
        if (problems.size() > kShown)
            text += QStringLiteral("\n\n%1 more, listed under Show Details...").arg(problems.size() - kShown);
        MsgBox(text, mb::Exclamation, QStringLiteral("Kelto"), problems.mid(kShown).join(QStringLiteral("\n\n")));
    }
    return true;
}

bool MainWindow::saveFile(const QString& file)
{
    askTypedChange();
    // Another window or program may have written the file since this one read or
    // wrote it: what it wrote is replaced only when the operator says so, and asked
    // about again when it was written anew while the question was up.
    for (;;) {
        const Sequence::DiskChange change = m_sequence.changeOnDisk(file);
        if (!change.replaceable) {
            reportError(QStringLiteral("%1 has changed since this window opened or saved it: %2, and a save cannot replace it. "
                                       "Nothing is written; Save As can keep this window's sequence (%3) in another file.")
                            .arg(QFileInfo(file).fileName(), change.what, m_sequence.contentSummary()));
            return false;
        }
        // A save would be refused: the operator may keep the sequence under another name.
        if (const QString kept = notReplaceable(file); !kept.isEmpty()) {
            const int answer = MsgBox(QStringLiteral("%1 cannot be replaced: %2. Nothing is written, and the file stays as it is.\n"
                                                     "Save the sequence under another name?")
                                          .arg(file, kept),
                mb::YesNo | mb::Exclamation, QStringLiteral("Kelto"));
            return answer == mb::Yes && save(true);
        }
        if (change.what.isEmpty())
            break;
        const FileStamp asked = stampOf(file);
        const int answer = MsgBox(QStringLiteral("%1 has changed since this window opened or saved it: %2.\nReplace it with this "
                                                 "window's sequence (%3)? Cancel writes nothing; Save As can keep both.")
                                      .arg(QFileInfo(file).fileName(), change.what, m_sequence.contentSummary()),
            mb::OKCancel | mb::Exclamation, QStringLiteral("Kelto"));
        if (answer != mb::OK)
            return false;
        QString how;
        if (!asked.changed(&how))
            break;
    }
    QString error;
    QString notKept;
    bool saved = m_sequence.save(file, &error, KeepRights::OrRefuse, &notKept);
    // Who may read and write the file changes only when the operator says so.
    if (!saved && !notKept.isEmpty()) {
        if (MsgBox(QStringLiteral("%1 cannot be replaced with all it has: the file that would replace it cannot keep %2.\n"
                                  "Replace it all the same? Cancel writes nothing, and the file stays as it is.")
                       .arg(file, notKept),
                mb::OKCancel | mb::Exclamation, QStringLiteral("Kelto"))
            != mb::OK)
            return false;
        saved = m_sequence.save(file, &error, KeepRights::AsFarAsPossible);
    }
    if (!saved) {
        reportError(error);
        return false;
    }
    setFile(file);
    setModified(false);
    return true;
}

void MainWindow::setFile(const QString& file)
{
    m_file = file;
    const QString name = file.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file).fileName();
    setWindowTitle(QStringLiteral("%1[*] - Kelto - %2").arg(name, m_plugInName));
}

void MainWindow::setModified(bool modified)
{
    setWindowModified(modified);
    if (!modified)
        m_resultsNotSaved = false;
}

bool MainWindow::maySaveChanges(const QString& before)
{
    if (!isWindowModified())
        return true;
    const QString name = m_file.isEmpty() ? QStringLiteral("The new sequence") : QFileInfo(m_file).fileName();
    const int answer = MsgBox(QStringLiteral("%1 has changes that are not saved%2.\nSave them before %3? No discards them.")
                                  .arg(name, m_resultsNotSaved ? QStringLiteral(", results included") : QString(), before),
        mb::YesNoCancel | mb::Exclamation, QStringLiteral("Kelto"));
    if (answer == mb::Yes)
        return save(false);
    return answer == mb::No;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    askTypedChange();
    if (maySaveChanges(QStringLiteral("closing")))
        event->accept();
    else
        event->ignore();
}

void MainWindow::newSequence()
{
    askTypedChange();
    if (!maySaveChanges(QStringLiteral("starting a new sequence")))
        return;
    m_sequence.elements().clear();
    setFile(QString());
    setModified(false);
    m_unticked.clear();
    refreshSequence();
}

bool MainWindow::exportReportTo(const QString& file)
{
    askTypedChange();
    // A report that may not replace what stands there is kept under another name, as a
    // sequence is by Save.
    if (const QString kept = notReplaceable(file); !kept.isEmpty()) {
        const int answer = MsgBox(QStringLiteral("%1 cannot be replaced: %2. Nothing is written, and the file stays as it is.\n"
                                                 "Write the report under another name?")
                                      .arg(file, kept),
            mb::YesNo | mb::Exclamation, QStringLiteral("Kelto"));
        return answer == mb::Yes && exportReport();
    }
    auto report = std::make_shared<Report>();
    const StandardsOf judged = [this](const Ptr<ITestElement>&) { return selectedStandards(); };
    printSequenceReport(m_sequence, m_file, QDateTime::currentDateTime(), judged, report);
    statusBar()->clearMessage();
    QString error;
    if (!writeReport(*report, file, &error)) {
        reportError(error);
        return false;
    }
    // A word about this export, not a state: it goes after a while, or at the next run.
    // Timed on the clock, as every wait of the system.
    const QString notice = QStringLiteral("The report is in %1.").arg(file);
    statusBar()->showMessage(notice);
    m_reportNotice = Clock::instance().createTimer();
    m_reportNotice->setCallback([this, notice] {
        m_reportNotice->stop();
        if (statusBar()->currentMessage() == notice)
            statusBar()->clearMessage();
    });
    m_reportNotice->start(kReportNoticeMs);
    return true;
}

bool MainWindow::exportReport()
{
    const QStringList suffixes{QStringLiteral("pdf"), QStringLiteral("html")};
    const QString file = askFileToWrite(this, QStringLiteral("Export report"), {QStringLiteral("PDF report (*.pdf)"), QStringLiteral("HTML report (*.html)")},
        suffixes, [&](const QString& name, int filter) {
            // A name of neither format ("run.txt") takes the one chosen.
            return reportFormatOf(name) == ReportFormat::Unknown ? name + QLatin1Char('.') + suffixes.value(filter, suffixes[0]) : name;
        });
    return !file.isEmpty() && exportReportTo(file);
}

void MainWindow::open()
{
    askTypedChange();
    if (!maySaveChanges(QStringLiteral("opening another sequence")))
        return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open test sequence"), QString(), QStringLiteral("Test sequences (*.xml)"));
    if (!file.isEmpty())
        openFile(file);
}

bool MainWindow::save(bool askName)
{
    QString file = m_file;
    if (askName || file.isEmpty()) {
        file = askFileToWrite(this, QStringLiteral("Save test sequence"), {QStringLiteral("Test sequences (*.xml)")}, {QStringLiteral("xml")},
            [](const QString& name, int) { return name; });
        if (file.isEmpty())
            return false;
    }
    return saveFile(file);
}

} // namespace kelto::host
