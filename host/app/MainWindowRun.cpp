// The run: the elements performed from a row on, as each one's navigation says.

#include "host/app/MainWindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "host/TestSetup.h"
#include "host/app/MainWindowPrivate.h"
#include "platform/PluginError.h"

namespace kelto::host {

using namespace detail;

void MainWindow::runFrom(int row)
{
    askTypedChange();
    if (m_running || row < 0 || row >= m_sequence.elements().size())
        return;
    m_running = true;
    m_run->setEnabled(false);
    statusBar()->clearMessage();
    // The docked dialogs must not change an element while it runs.
    m_settings->setDialog(nullptr);
    m_limits->setDialog(nullptr);
    while (row >= 0 && row < m_sequence.elements().size()) {
        m_sequenceList->setCurrentRow(row);
        const Ptr<ITestElement> element = m_sequence.elements()[row];
        m_setup->SetNavigation(etnNext);
        // The selection is a new collection whenever the ticks change: this one stays as it is.
        const Ptr<IStandardCollection> selection = selectedStandards();
        const auto& setup = static_cast<const TestSetup&>(*m_setup);
        const int finishedBefore = setup.finishedCount();
        // A guide passed through or aborted leaves the element as a save writes it.
        QString before;
        savedForm(element, &before);
        bool failed = false;
        try {
            element->Perform(m_setup);
        } catch (...) {
            reportError(currentError().boxText());
            failed = true;
        }
        // Only a run that judged the element's result says what judged it; a result
        // the run left as it was keeps its own record.
        const bool judged = setup.finishedCount() > finishedBefore;
        if (judged)
            m_sequence.recordJudgement(element, selection);
        QString after;
        savedForm(element, &after);
        // The run judged, changed or removed the result: the window says so at once.
        if (judged || after != before) {
            setModified(true);
            m_resultsNotSaved = true;
        }
        if (QListWidgetItem* item = m_sequenceList->item(row))
            showListItem(item, element);
        if (failed)
            break;
        const std::int32_t navigation = m_setup->Navigation();
        if (navigation == etnAbort)
            break;
        row += navigation == etnPrevious ? -1 : 1;
    }
    m_running = false;
    m_run->setEnabled(true);
    refreshSequence();
}

} // namespace kelto::host
