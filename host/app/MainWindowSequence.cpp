// The sequence list: a test added or removed, each element's line, and the element
// selected, its settings and limits docked.

#include "host/app/MainWindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "host/app/MainWindowPrivate.h"
#include "platform/MessageBox.h"
#include "platform/PluginError.h"

namespace kelto::host {

using namespace detail;

void MainWindow::addTest(std::int32_t testId)
{
    try {
        if (m_host.ok() && m_sequence.add(*m_host.plugIn(), testId)) {
            setModified(true);
            refreshSequence();
            selectElement(static_cast<int>(m_sequence.elements().size()) - 1);
        }
    } catch (...) {
        reportError(currentError().boxText());
    }
}

void MainWindow::refreshSequence()
{
    refreshStandardTicks();
    showSequence();
}

void MainWindow::showSequence()
{
    const QSignalBlocker block(m_sequenceList);
    const int current = m_sequenceList->currentRow();
    m_sequenceList->clear();
    for (const Ptr<ITestElement>& element : m_sequence.elements()) {
        auto* item = new QListWidgetItem(m_sequenceList);
        showListItem(item, element);
        if (m_host.ok())
            item->setIcon(QIcon(m_host.plugIn()->Icon(element->TestID(), 0, 0)));
    }
    if (current >= 0 && current < m_sequenceList->count())
        m_sequenceList->setCurrentRow(current);
    onSelectionChanged();
}

void MainWindow::showListItem(QListWidgetItem* item, const Ptr<ITestElement>& element)
{
    const ShownResult shown = m_sequence.shown(element, selectedStandards());
    QString text = elementTitle(element);
    if (!shown.word.isEmpty())
        text += QStringLiteral("  [%1]").arg(shown.text());
    const QString unread = m_sequence.unreadNote(element);
    if (!unread.isEmpty())
        text += QStringLiteral("  (%1)").arg(unread);
    item->setText(text);
    item->setToolTip(judgedWith(element));
    // A tint of the guide's badge, so that a result no limit judged never looks passed.
    QColor tint = lookColour(shown.look);
    if (tint.isValid())
        tint.setAlpha(70);
    item->setBackground(tint.isValid() ? QBrush(tint) : QBrush());
    QFont font = m_sequenceList->font();
    font.setItalic(shown.look == ResultLook::NotJudged);
    item->setFont(font);
}

void MainWindow::selectElement(int row)
{
    m_sequenceList->setCurrentRow(row);
}

void MainWindow::onSelectionChanged()
{
    // A value typed into the docked panel is asked about while that panel is still
    // there, before the element selected now takes its place (the field has had its
    // focus-out by then).
    askTypedChange();
    const int row = m_sequenceList->currentRow();
    fillStandards();
    m_docked.reset();
    m_beforeChange.reset();
    m_beforeChangeForm.clear();
    m_beforeChangeResult.clear();
    if (row < 0 || row >= m_sequence.elements().size()) {
        m_settings->setDialog(nullptr);
        m_limits->setDialog(nullptr);
        m_limitsNote->hide();
        m_addStandard->setEnabled(false);
        return;
    }
    const Ptr<ITestElement>& element = m_sequence.elements()[row];
    m_docked = element;
    if (holdsRunResult(element)) {
        m_beforeChange = savedForm(element, &m_beforeChangeForm);
        m_beforeChangeResult = describeResult(element);
    }
    Ptr<IDialog> settings;
    Ptr<IDialog> limits;
    bool limitsHaveDialog = true;
    ignoreErrors([&] { settings = element->Configuration()->CreateDialog(); });
    ignoreErrors([&] {
        limitsHaveDialog = element->Limits()->HasDialog();
        if (limitsHaveDialog)
            limits = element->Limits()->CreateDialog();
    });
    m_settings->setDialog(settings);
    m_limits->setDialog(limits);
    setLocked(m_lock->isChecked());
    m_limitsNote->setVisible(!limitsHaveDialog);
    // No standard gives limits to a test whose limits cannot be edited.
    m_addStandard->setEnabled(limits != nullptr);
}

void MainWindow::setLocked(bool locked)
{
    for (DialogDock* dock : {m_settings, m_limits}) {
        if (dock->dialog())
            ignoreErrors([&] { dock->dialog()->SetLocked(locked); });
    }
}

void MainWindow::removeSelected()
{
    askTypedChange();
    const int row = m_sequenceList->currentRow();
    if (row < 0 || row >= m_sequence.elements().size())
        return;
    // Only a result would be lost for good: the element itself is in the template.
    const Ptr<ITestElement> element = m_sequence.elements()[row];
    const bool holdsResult = valueOr([&] { return element->Result() != nullptr; }, false);
    if (holdsResult) {
        const QString title = elementTitle(element);
        // Saved, the result stays in the file only until the next save.
        const bool go = isWindowModified()
            ? maySaveChanges(QStringLiteral("removing \"%1\" with its result").arg(title))
            : MsgBox(QStringLiteral("Remove \"%1\" with its result?\n%2 keeps the result until the sequence is saved.").arg(title, QFileInfo(m_file).fileName()),
                  mb::OKCancel | mb::Exclamation, QStringLiteral("Kelto")) == mb::OK;
        if (!go)
            return;
    }
    m_settings->setDialog(nullptr);
    m_limits->setDialog(nullptr);
    m_sequence.elements().removeAt(row);
    setModified(true);
    m_resultsNotSaved = m_resultsNotSaved || holdsResult;
    refreshSequence();
}

} // namespace kelto::host
