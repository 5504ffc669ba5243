// The standards: the box of those the template offers the selected element, and the
// ticks of those the sequence holds, which a run is judged against.

#include "host/app/MainWindow.h"

#include <QComboBox>
#include <QListWidget>
#include <algorithm>

#include "host/TestSetup.h"
#include "host/app/MainWindowPrivate.h"
#include "platform/ComponentRuntime.h"
#include "platform/MessageBox.h"
#include "platform/PluginError.h"
#include "platform/interfaces/Standards.h"

namespace kelto::host {

using namespace detail;

// Rebuilds the tick list from the standards the sequence's elements hold, each item keeping its
// short and complete name. A standard is ticked unless its joined names are in m_unticked, so one
// that appears for the first time starts ticked.
void MainWindow::refreshStandardTicks()
{
    // Keeps the list's signals quiet while it is cleared and refilled item by item.
    const QSignalBlocker block(m_judgedBy);
    m_judgedBy->clear();
    const Ptr<IStandardCollection> held = standardsHeldBy(m_sequence.elements());
    for (int i = 0; i < held->Count(); ++i) {
        const Ptr<IStandard> standard = held->Item(i);
        const QStringList names{standard->AlphaName(), standard->CompleteName()};
        auto* item = new QListWidgetItem(names[0], m_judgedBy);
        item->setData(kStandardNamesRole, names);
        item->setToolTip(names[1]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The key joins both names with a newline: short name "A" and complete name "B" give
        // "A\nB", so two standards that share a short name keep separate ticks.
        item->setCheckState(m_unticked.contains(names.join(QLatin1Char('\n'))) ? Qt::Unchecked : Qt::Checked);
    }
    // The ticks were just rebuilt, so the selection a run uses is made again from them.
    selectStandardsForRun();
}

// Builds a new collection from the ticked rows, so every change of the ticks gives the setup a new
// object rather than altering one a run already holds. Rows whose stored names are not exactly two
// are skipped; if the collection cannot be created, the loop does not run and a null selection is
// handed on.
void MainWindow::selectStandardsForRun()
{
    auto selected = ComponentRuntime::instance().createAs<IStandardCollection>(QLatin1String(hostclass::StandardCollection));
    for (int row = 0; selected && row < m_judgedBy->count(); ++row) {
        const QListWidgetItem* item = m_judgedBy->item(row);
        const QStringList names = item->data(kStandardNamesRole).toStringList();
        if (item->checkState() != Qt::Checked || names.size() != 2)
            continue;
        auto standard = ComponentRuntime::instance().createAs<IStandard>(QLatin1String(hostclass::Standard));
        standard->SetNames(names[0], names[1], 1);
        selected->Add(standard);
    }
    std::static_pointer_cast<TestSetup>(m_setup)->setSelectedStandards(selected);
}

Ptr<IStandardCollection> MainWindow::selectedStandards()
{
    // A raised error gives a null collection instead of leaving the method.
    return valueOr([&] { return m_setup->SelectedStandards(); }, Ptr<IStandardCollection>());
}

Ptr<IStandardCollection> MainWindow::judgedAgainst(const Ptr<ITestElement>& element)
{
    // An evaluated result shows what judged it (an empty collection when nothing was recorded);
    // any other result shows the current selection.
    return m_sequence.standardsShownFor(element, selectedStandards());
}

QString MainWindow::judgedWith(const Ptr<ITestElement>& element) const
{
    // Gives tooltip text only when the result was judged with other settings or limits than the
    // element holds now.
    const JudgementRecord* other = m_sequence.judgedWithOther(element);
    return other ? QStringLiteral("Judged with:\n") + other->describe(element) : QString();
}

void MainWindow::fillStandards()
{
    // The standards for the selected element: those that give its readings limits
    // first, the box starting at the first of them; the others say that they give none.
    m_standards->clear();
    const int row = m_sequenceList->currentRow();
    // With no row selected, the box stays empty.
    if (row < 0 || row >= m_sequence.elements().size())
        return;
    for (const OfferedStandard& offered : standardsOffered(m_sequence.elements()[row], m_host.tests())) {
        const QString shown = offered.limitsReadings ? offered.alphaName : QStringLiteral("%1 (no limits for this test)").arg(offered.alphaName);
        // Both names travel with the entry, because a standard is found by the pair, not by the
        // shown text.
        m_standards->addItem(shown, QStringList{offered.alphaName, offered.completeName});
        m_standards->setItemData(m_standards->count() - 1, offered.completeName, Qt::ToolTipRole);
    }
}

void MainWindow::addStandard(const QString& alphaName, const QString& completeName)
{
    const int row = m_sequenceList->currentRow();
    if (row < 0 || row >= m_sequence.elements().size())
        return;
    try {
        // A value still being typed is settled before the element is looked at.
        askTypedChange();
        const Ptr<ITestElement> element = m_sequence.elements()[row];
        const Ptr<IStandardCollection> own = element->Limits()->Standards();
        // Already present: nothing changes, and this return also skips the refresh at the end.
        if (own && own->Find(0, alphaName, completeName))
            return; // the element has it already
        const QList<OfferedStandard> offered = standardsOffered(element, m_host.tests());
        // Only an offered entry that matches both names and gives limits counts; a standard the
        // template does not offer at all is treated as giving none and is asked about.
        const bool limits = std::any_of(offered.cbegin(), offered.cend(), [&](const OfferedStandard& o) {
            return o.alphaName == alphaName && o.completeName == completeName && o.limitsReadings;
        });
        if (!limits
            && MsgBox(QStringLiteral("The template's \"%1\" holds no limits for the readings of \"%2\": a run judged by it alone is not "
                                     "judged, and its limits stay empty until they are typed in.\nAdd it all the same? No adds nothing.")
                          .arg(alphaName, elementTitle(element)),
                   mb::YesNo | mb::Question, QStringLiteral("Kelto"))
                != mb::Yes)
            return;
        // The result was not judged against the standard it is given now.
        if (holdsRunResult(element)
            && (!mayClearResult(element, describeResult(element), QStringLiteral("Adding the standard \"%1\"").arg(alphaName))
                || !clearResult(row)))
            return;
        m_sequence.elements()[row]->Limits()->CreateStandard(alphaName, completeName);
        setModified(true);
    } catch (...) {
        // The error is shown, and the list is still refreshed below, because a step may have
        // changed the element before the failure.
        reportError(currentError().boxText());
    }
    refreshSequence();
}

} // namespace kelto::host
