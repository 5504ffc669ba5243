// A finished result of every test type comes back from the sequence file as it was
// saved: status and status text, every reading with its status, comment and MTI id.

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>

#include "configurations/CConfigDefibPulse.h"
#include "host/Judgement.h"
#include "host/Report.h"
#include "host/app/SequenceReport.h"
#include "host/XLimitView.h"
#include "tests/host_app/HostRunFixture.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TestFiles.h"

using namespace kelto;

namespace {

class ResultReloadTest : public kelto::test::HostRunFixture {
protected:
    // Every type of the window's sequence, run from the first.
    const QList<Ptr<ITestElement>>& runEveryType(host::MainWindow& window)
    {
        window.show();
        addEveryType(window);
        window.runFrom(0);
        EXPECT_FALSE(stuck);
        return window.sequence().elements();
    }
};

// Readings beyond the template's limits of every type (presets 100 J, 60 ppm, 50 mA).
const QList<std::pair<const char*, const char*>> kBeyondLimits = {
    {"NRG", "119.6"}, {"EVT", "80"}, {"CRG", "25"}, {"PVT", "5200"}, {"OCR", "85"}, {"OVT", "5200"}, {"STP", "75"},
    {"STB", "75"}, {"BPM", "70"}, {"PAC", "60.2"}, {"PAW", "60"}, {"PRP", "150"}, {"SRP", "450"}};

} // namespace

TEST_F(ResultReloadTest, FailedResultsOfEveryTypeComeBackWithEveryReading)
{
    setReadings(kBeyondLimits);
    analyser->scenario().over.words = {QStringLiteral("STP")}; // no sync: a text reading
    verdictColumn = kelto::test::kVerdictFailedColumn;
    host::MainWindow window(plugInHost);
    const auto& run = runEveryType(window);
    ASSERT_EQ(run.size(), 16);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("No sync detected")));
    for (const auto& element : run) {
        ASSERT_TRUE(element->Result()) << element->TestID();
        EXPECT_EQ(element->Result()->Status(), emsFailed) << element->TestID();
        element->Result()->SetComment(QStringLiteral("failed on the bench: test %1").arg(element->TestID()));
    }

    const host::Sequence again = saveAndReopen(window.sequence());

    ASSERT_EQ(again.elements().size(), 16);
    EXPECT_TRUE(again.otherJudgements().isEmpty()) << "what judged each verdict gives it: " << again.otherJudgements().join(QLatin1Char('\n')).toStdString();
    for (int row = 0; row < run.size(); ++row) {
        SCOPED_TRACE(run[row]->TestID());
        EXPECT_EQ(again.elements()[row]->TestID(), run[row]->TestID());
        expectSameResult(run[row]->Result(), again.elements()[row]->Result());
    }
    for (const auto& element : again.elements()) {
        if (element->TestID() != 700)
            continue;
        ASSERT_TRUE(element->Result());
        EXPECT_EQ(element->Result()->Measurement(Variant(QStringLiteral("SYNT")))->value(), Variant(QStringLiteral("NOSYNC")));
    }

    // The item bound holds for the largest of these items: a sequence of as many
    // as it allows loads, and one more item is refused for its number of items.
    const QString saved = dir.filePath(QStringLiteral("every-type.xml"));
    QString error;
    ASSERT_TRUE(window.sequence().save(saved, &error)) << error.toStdString();
    const QString text = QString::fromUtf8(fileContent(saved));
    QString largest;
    const auto nodes = [](const QString& xml) { return xml.count(QLatin1Char('<')) - xml.count(QStringLiteral("</")) + xml.count(QStringLiteral("=\"")); };
    for (qsizetype at = 0; (at = text.indexOf(QStringLiteral("<Item "), at)) >= 0;) {
        const qsizetype end = text.indexOf(QStringLiteral("</Item>"), at) + 7;
        const QString item = text.mid(at, end - at);
        if (nodes(item) > nodes(largest))
            largest = item;
        at = end;
    }
    ASSERT_GT(nodes(largest), 200) << largest.toStdString();
    const QString full = dir.filePath(QStringLiteral("full.xml"));
    for (const int items : {host::Sequence::kMaxItems, host::Sequence::kMaxItems + 1}) {
        SCOPED_TRACE(items);
        ASSERT_TRUE(writeFile(full, (QStringLiteral("<TestSequence PlugIn=\"TarvoX\">\n") + largest.repeated(items) + QStringLiteral("</TestSequence>\n")).toUtf8()));
        host::Sequence loaded;
        const qint64 passes = host::XmlDocument::parserPasses();
        const bool opened = loaded.load(full, *plugInHost.plugIn(), &error);
        if (items == host::Sequence::kMaxItems) {
            ASSERT_TRUE(opened) << error.toStdString();
            EXPECT_EQ(loaded.elements().size(), items);
            EXPECT_TRUE(loaded.loadProblems().isEmpty());
            EXPECT_TRUE(loaded.save(full, &error)) << error.toStdString();
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(host::XmlDocument::parserPasses(), passes) << "refused before a tree of the file is built";
            EXPECT_TRUE(error.startsWith(QStringLiteral("%1 holds more than 1000 test items").arg(full))) << error.toStdString();
        }
    }
}

TEST_F(ResultReloadTest, NotApplicableResultsOfEveryTypeComeBackWithTheStatusTextOfTheFile)
{
    operatorAction = Operator::NotApplicable;
    host::MainWindow window(plugInHost);
    const auto& run = runEveryType(window);
    ASSERT_EQ(run.size(), 16);
    const QString file = dir.filePath(QStringLiteral("not-applicable.xml"));
    ASSERT_TRUE(window.saveFile(file));

    // A result may carry a text with its status (a run whose limits could not be read).
    const QString text = QStringLiteral("The limits could not be read.");
    const auto doc = std::make_shared<host::XmlDocument>();
    ASSERT_TRUE(doc->Load(file));
    const auto items = doc->DocumentElement()->Children();
    for (int i = 0; i < items->Count(); ++i) {
        if (items->Item(i)->TagName() != QLatin1String("Item"))
            continue;
        const auto result = items->Item(i)->Children()->Item(0)->FindChild(QStringLiteral("ResultItem"));
        ASSERT_TRUE(result) << i;
        result->FindChild(QStringLiteral("Status"))->SetText(text);
    }
    ASSERT_TRUE(doc->Save(file));

    host::Sequence opened;
    QString error;
    ASSERT_TRUE(opened.load(file, *plugInHost.plugIn(), &error)) << error.toStdString();
    ASSERT_EQ(opened.elements().size(), 16);
    const host::Sequence again = saveAndReopen(opened);
    for (int row = 0; row < run.size(); ++row) {
        SCOPED_TRACE(run[row]->TestID());
        const auto result = opened.elements()[row]->Result();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Status(), emsNotApplicable);
        EXPECT_EQ(result->MTIID(), run[row]->Result()->MTIID());
        EXPECT_EQ(statusText(result), text);
        expectSameResult(result, again.elements()[row]->Result());
    }
}

TEST_F(ResultReloadTest, NotApplicableOverAResultKeepsOneRecordInTheWindowItsExportTheFileTheReportAndAFreshWindow)
{
    // A result with readings marked not applicable: the file keeps no reading under that
    // status, so the window, its export, the guide opened again, the report of the file
    // and a fresh window show none either. Passed, failed and not judged results of a
    // single reading, a series, a pacer and a waveform.
    struct Marked {
        std::int32_t testId;
        bool standard; // the template's first, ticked; a waveform's verdict "Test Passed"
        QList<std::pair<const char*, const char*>> readings;
        const char* before; // as the list shows it before N/A
        const char* reading; // a reading as the run's guide showed it
    };
    const Marked rows[] = {
        {300, true, {{"CRG", "5.3"}}, "passed", "5.3"},
        {300, true, {{"CRG", "25"}}, "failed", "25"},
        {300, false, {{"CRG", "5.3"}}, "not judged (no standard judged it)", "5.3"},
        {1500, true, {{"CRG", "5.3"}}, "passed", "5.3"},
        {1500, true, {{"CRG", "21"}}, "failed", "21"},
        {1500, false, {{"CRG", "5.3"}}, "not judged (no standard judged it)", "5.3"},
        {1200, true, {{"BPM", "61"}, {"PAC", "52"}, {"PAW", "20"}}, "passed", "61"},
        {1200, true, {{"BPM", "70"}, {"PAC", "52"}, {"PAW", "20"}}, "failed", "70"},
        {1200, false, {{"BPM", "61"}, {"PAC", "52"}, {"PAW", "20"}}, "not judged (no standard judged it)", "61"},
        {900, true, {}, "passed", "Test Passed"},
        {900, false, {}, "failed", "Test Failed"},
    };
    // The result table of the first element, from its header to its end.
    const auto resultTable = [](const QString& html) {
        const qsizetype header = html.indexOf(QStringLiteral(">Result:<"));
        return header < 0 ? QString() : html.mid(header, html.indexOf(QStringLiteral("</table>"), header) - header);
    };
    for (const Marked& row : rows) {
        SCOPED_TRACE(testing::Message() << row.testId << " " << row.before);
        setReadings(row.readings);
        host::MainWindow window(plugInHost);
        window.show();
        window.addTest(row.testId);
        const bool waveform = judgedByOperator(row.testId);
        if (!waveform) {
            const QStringList names = templateStandards(row.testId).value(0);
            window.addStandard(names[0], names[1]);
            tick(window, names[0], row.standard);
        }
        verdictColumn = row.standard ? kelto::test::kVerdictPassedColumn : kelto::test::kVerdictFailedColumn;
        operatorAction = Operator::RunThenNext;
        window.runFrom(0);
        ASSERT_FALSE(stuck);
        const QString title = host::elementTitle(window.sequence().elements()[0]);
        ASSERT_EQ(window.sequenceList()->item(0)->text().toStdString(), QStringLiteral("%1  [%2]").arg(title, QLatin1String(row.before)).toStdString());

        operatorAction = Operator::NotApplicable;
        boxAnswers = {mb::Yes};
        guideReadings.clear();
        window.runFrom(0);
        ASSERT_FALSE(stuck);
        EXPECT_TRUE(guideReadings.value(0).contains(QLatin1String(row.reading))) << "N/A was asked over the reading";
        EXPECT_EQ(window.sequenceList()->item(0)->text().toStdString(), QStringLiteral("%1  [not applicable]").arg(title).toStdString());
        const Ptr<IResultData> marked = window.sequence().elements()[0]->Result();
        ASSERT_TRUE(marked);
        EXPECT_EQ(marked->Status(), emsNotApplicable);
        for (int i = 1; i <= marked->MeasurementCount(); ++i)
            EXPECT_TRUE(marked->Measurement(Variant(i))->value().isEmpty()) << marked->Measurement(Variant(i))->Key().toStdString();

        const QString file = dir.filePath(QStringLiteral("marked-%1.xml").arg(++saves));
        ASSERT_TRUE(window.saveFile(file));
        const QString saved = QString::fromUtf8(fileContent(file));
        EXPECT_FALSE(saved.contains(QStringLiteral("<Measurement"))) << saved.toStdString();
        const QString exported = dir.filePath(QStringLiteral("marked-%1.html").arg(saves));
        ASSERT_TRUE(window.exportReportTo(exported));
        const QString printed = dir.filePath(QStringLiteral("printed-%1.html").arg(saves));
        QString errors;
        QTextStream err(&errors);
        ASSERT_EQ(host::runReportCommand(file, printed, err), 0) << errors.toStdString();
        const QString exportedTable = resultTable(withPlainStatuses(QString::fromUtf8(fileContent(exported))));
        const QString printedTable = resultTable(withPlainStatuses(QString::fromUtf8(fileContent(printed))));
        EXPECT_EQ(exportedTable.toStdString(), printedTable.toStdString());
        if (!waveform) {
            EXPECT_FALSE(exportedTable.contains(QStringLiteral(">%1<").arg(QLatin1String(row.reading)))) << exportedTable.toStdString();
        }

        // The guide opened again in the window, and in a fresh window on the file.
        operatorAction = Operator::NextWithoutRun;
        guideReadings.clear();
        window.runFrom(0);
        host::MainWindow fresh(plugInHost);
        ASSERT_TRUE(fresh.openFile(file));
        EXPECT_EQ(fresh.sequenceList()->item(0)->text().toStdString(), window.sequenceList()->item(0)->text().toStdString());
        fresh.show();
        fresh.runFrom(0);
        ASSERT_FALSE(stuck);
        EXPECT_EQ(guideReadings.join(QLatin1Char('|')).toStdString(), "|") << "no reading in either guide";
        boxAnswers.clear();
    }
}

TEST_F(ResultReloadTest, APulseRunSavedAfterItsSizeSettingChangedComesBackWithEveryReading)
{
    // Fifteen discharges on mains; then the operator ticks "Battery operated" (ten).
    host::MainWindow window(plugInHost);
    window.show();
    window.addTest(1600);
    window.runFrom(0);
    ASSERT_FALSE(stuck);
    const Ptr<ITestElement> run = window.sequence().elements()[0];
    ASSERT_TRUE(run->Result());
    ASSERT_EQ(run->Result()->MeasurementCount(), 15);
    ASSERT_FALSE(run->Result()->Measurement(Variant(QStringLiteral("ENGY15")))->value().isEmpty());
    query<CConfigDefibPulse>(run->Configuration())->SetBatteryOperated(true);
    const QString file = dir.filePath(QStringLiteral("pulse.xml"));
    ASSERT_TRUE(window.saveFile(file));

    host::MainWindow reopened(plugInHost);
    ASSERT_TRUE(reopened.openFile(file));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(reopened.sequence().elements().size(), 1);
    const Ptr<ITestElement> element = reopened.sequence().elements()[0];
    EXPECT_TRUE(query<CConfigDefibPulse>(element->Configuration())->BatteryOperated());
    expectSameResult(run->Result(), element->Result());

    // Reported with all fifteen readings.
    auto report = std::make_shared<host::Report>();
    const auto held = host::standardsHeldBy(reopened.sequence().elements());
    host::printSequenceReport(reopened.sequence(), file, QDateTime::currentDateTime(), [&](const Ptr<ITestElement>&) { return held; }, report);
    ASSERT_EQ(report->tables().size(), 2) << "settings and readings";
    const QString rows = report->tables().last().rows;
    EXPECT_EQ(rows.count(QStringLiteral("|104.2|")), 15) << rows.toStdString();
}

TEST_F(ResultReloadTest, AResultThatCouldNotBeReadIsKeptUntilARunReplacesIt)
{
    const QString file = dir.filePath(QStringLiteral("unread.xml"));
    ASSERT_TRUE(writeFile(file,
        R"(<TestSequence PlugIn="TarvoX"><Item TestID="300"><ResultItem MTI="3"><Status Value="2"/><Measurement Key="CHTI9"/></ResultItem></Item></TestSequence>)"));
    host::MainWindow window(plugInHost);
    window.show();
    ASSERT_TRUE(window.openFile(file));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("CHTI9"))) << boxes[0].toStdString();
    boxes.clear();
    Ptr<ITestElement> element = window.sequence().elements().value(0);
    ASSERT_TRUE(element);
    EXPECT_FALSE(element->Result());
    EXPECT_TRUE(window.sequenceList()->item(0)->text().endsWith(QStringLiteral("(result not read from the file)")));

    // A start that finds no analyser takes no reading: the list and the file keep the item.
    host::SerialPortMap::SetSessionPath(1, dir.filePath(QStringLiteral("no-analyser")));
    operatorAction = Operator::StartThenPrevious;
    window.runFrom(0);
    host::SerialPortMap::SetSessionPath(1, analyserDevice);
    operatorAction = Operator::RunThenNext;
    EXPECT_TRUE(window.sequenceList()->item(0)->text().endsWith(QStringLiteral("(result not read from the file)")));
    ASSERT_TRUE(window.saveFile(file));
    const QByteArray kept = kelto::fileContent(file);
    EXPECT_TRUE(kept.contains("<Measurement Key=\"CHTI9\"/>")) << kept.toStdString();
    EXPECT_EQ(kept.count("<ResultItem"), 1) << kept.toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("no-analyser does not exist"))) << boxes[0].toStdString();
    boxes.clear();

    // Its settings changed, the result the file held with the earlier ones goes, once asked.
    window.selectElement(0);
    auto* energy = window.settingsDock()->findChild<QLineEdit*>(QStringLiteral("txtEnergy"));
    ASSERT_TRUE(energy);
    energy->selectAll();
    QTest::keyClicks(energy, QStringLiteral("150"));
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("(not read from the file)"))) << boxes[0].toStdString();
    boxes.clear();
    element = window.sequence().elements().value(0);
    EXPECT_TRUE(window.sequence().unreadNote(element).isEmpty());

    window.runFrom(0);
    ASSERT_FALSE(stuck);
    ASSERT_TRUE(element->Result());
    EXPECT_TRUE(window.sequenceList()->item(0)->text().endsWith(QStringLiteral("[not judged (no standard judged it)]")))
        << window.sequenceList()->item(0)->text().toStdString();
    EXPECT_FALSE(element->Result()->Measurement(Variant(QStringLiteral("CHTI")))->value().isEmpty());
    ASSERT_TRUE(window.saveFile(file));

    // Only the run's result is in the file now, and it reads.
    auto doc = std::make_shared<host::XmlDocument>();
    ASSERT_TRUE(doc->Load(file));
    const auto saved = doc->DocumentElement()->Children()->Item(0)->FindChild(QStringLiteral("TestElement"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(doc->Xml().count(QStringLiteral("<ResultItem")), 1) << doc->Xml().toStdString();
    EXPECT_FALSE(doc->Xml().contains(QStringLiteral("CHTI9")));
    host::Sequence again;
    QString error;
    ASSERT_TRUE(again.load(file, *plugInHost.plugIn(), &error)) << error.toStdString();
    EXPECT_TRUE(again.loadProblems().isEmpty()) << again.loadProblems().join(QLatin1Char('\n')).toStdString();
    expectSameResult(element->Result(), again.elements().value(0)->Result());
}

TEST_F(ResultReloadTest, AReopenedResultShowsTheAnalyserThatMeasuredItInAnyLaterSessionAndOnAnyMachine)
{
    // The first session measures with S-111.
    const QString first = dir.filePath(QStringLiteral("first.xml"));
    {
        host::MainWindow window(plugInHost);
        window.show();
        window.addTest(300);
        analyserEntered = {QStringLiteral("S-111"), QStringLiteral("2.13")};
        window.runFrom(0);
        ASSERT_FALSE(stuck);
        ASSERT_TRUE(window.saveFile(first));
    }
    // The file is copied to another machine, where a new session measures with S-222 first.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("copied.xml"));
    ASSERT_TRUE(QFile::copy(first, copy));
    const QString both = elsewhere.filePath(QStringLiteral("both.xml"));
    {
        host::MainWindow window(plugInHost);
        window.show();
        window.addTest(300);
        analyserEntered = {QStringLiteral("S-222"), QStringLiteral("2.20")};
        window.runFrom(0);
        ASSERT_TRUE(window.saveFile(elsewhere.filePath(QStringLiteral("second.xml"))));

        ASSERT_TRUE(window.openFile(copy));
        analyserTabs.clear();
        operatorAction = Operator::NextWithoutRun;
        window.runFrom(0);
        EXPECT_EQ(analyserTabs, QStringList{QStringLiteral("Tarvo|S-111|2.13")});
        // A run of this session beside it, and both go into one file.
        window.addTest(300);
        operatorAction = Operator::RunThenNext;
        window.runFrom(1);
        ASSERT_TRUE(window.saveFile(both));
    }
    host::MainWindow window(plugInHost);
    window.show();
    ASSERT_TRUE(window.openFile(both));
    analyserTabs.clear();
    operatorAction = Operator::NextWithoutRun;
    window.runFrom(0);
    EXPECT_EQ(analyserTabs, (QStringList{QStringLiteral("Tarvo|S-111|2.13"), QStringLiteral("Tarvo|S-222|2.20")}));

    // A file saved before records were kept names no analyser: its result shows none.
    QByteArray earlier = fileContent(copy);
    earlier.truncate(earlier.indexOf("<AnalyserRecords"));
    earlier += "</TestSequence>\n";
    const QString earlierFile = elsewhere.filePath(QStringLiteral("earlier.xml"));
    ASSERT_TRUE(writeFile(earlierFile, earlier));
    ASSERT_TRUE(window.openFile(earlierFile));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    analyserTabs.clear();
    window.runFrom(0);
    EXPECT_EQ(analyserTabs, QStringList{QStringLiteral("||")});
}

TEST_F(ResultReloadTest, AResultBesideOtherSettingsOrLimitsOrAVerdictItsRecordDoesNotGiveSaysSoAndIsPrintedWithWhatJudgedIt)
{
    // 104.2 J at 100 J passes IEC's 15 %: 115.0 and 85.0 J.
    const QString file = dir.filePath(QStringLiteral("judged.xml"));
    {
        host::MainWindow window(plugInHost);
        window.show();
        addJudgedByTheFirstStandard(window, 100);
        window.runFrom(0);
        ASSERT_FALSE(stuck);
        ASSERT_TRUE(window.saveFile(file));
    }
    const QString saved = QString::fromUtf8(fileContent(file));
    const QRegularExpression record(QStringLiteral("<JudgedAgainst Values=\"True\">.*</JudgedAgainst>"), QRegularExpression::DotMatchesEverythingOption);
    ASSERT_TRUE(saved.contains(record)) << saved.toStdString();
    const QString other = QStringLiteral("passed (judged with other settings or limits)");
    // A pass its own record does not bear out is no pass.
    const QString contradicted = QStringLiteral("not judged (its readings give another verdict)");
    const QString unread = QStringLiteral(" (not read whole from the file)");
    const char* guideOther = "Passed|judged with other settings or limits|";
    const char* guideContradicted = "Not judged|its readings give another verdict|";
    const char* judged = "Energy: preset 100.0 J\nIEC 60601-2-4: Energy high 115.0 J, low 85.0 J";
    const QString judgedLimits = QStringLiteral("IEC 60601-2-4</td><td[^>]*>115.0</td><td[^>]*>85.0</td>");
    const char* saidOther = "its result was judged with other settings or limits than the file holds now";
    const QString passedReading = QStringLiteral(">100.0</td><td[^>]*>104.2</td>");
    const char* saidPassed = "its result (passed) holds a verdict that its readings do not give";
    using Edits = QList<std::pair<QString, QString>>;
    // The file holds the element's limits, then its result, then the record.
    const auto both = [](const QString& from, const QString& to) { return Edits{{from, to}, {from, to}}; };
    // The record's alone: the file's occurrence is held aside meanwhile.
    const auto inRecord = [](const QString& from, const QString& to) {
        const QString held = QString(from).replace(QLatin1Char('='), QStringLiteral("=@"));
        return Edits{{from, held}, {from, to}, {held, from}};
    };
    const struct {
        const char* change;
        Edits edits; // each of the first occurrence
        QString status; // and what the heading and the list add to it
        QString note;
        const char* guide;
        const char* judgedWith; // the tooltip's record, where it is shown
        QString limits; // the limits printed
        QString reading; // the result row's preset and reading
        const char* said; // on standard error
        const char* problem = ""; // in the message that names the item read in part
    } cases[] = {
        {"preset", {{QStringLiteral("<PresetEnergy>100<"), QStringLiteral("<PresetEnergy>200<")}}, other, QString(), guideOther, judged,
            judgedLimits, passedReading, saidOther},
        {"high", {{QStringLiteral("Value=\"15\""), QStringLiteral("Value=\"2\"")}}, other, QString(), guideOther, judged, judgedLimits, passedReading,
            saidOther},
        {"low", {{QStringLiteral("Value=\"-15\""), QStringLiteral("Value=\"-2\"")}}, other, QString(), guideOther, judged, judgedLimits, passedReading,
            saidOther},
        {"formula", {{QStringLiteral("Formula=\"X+(X*Y%)\""), QStringLiteral("Formula=\"X+Y\"")}}, other, QString(), guideOther, judged, judgedLimits,
            passedReading, saidOther},
        {"unreadable", {{QStringLiteral("Value=\"15\""), QStringLiteral("Value=\"fifteen\"")}}, other, unread, guideOther, judged, judgedLimits,
            passedReading, saidOther},
        // A record that cannot be read records nothing.
        {"record", {{QStringLiteral("Value=\"100\""), QStringLiteral("Value=\"one hundred\"")}},
            QStringLiteral("passed (judged against unrecorded standards)"), unread, "Passed|judged against unrecorded standards|", "",
            QStringLiteral("^((?!High limit).)*$"), passedReading, ""},
        // A record holds one preset for each kind of reading: the result reads one.
        {"preset twice", both(QStringLiteral("<Preset Key=\"ENGY\" Value=\"100\"/>"), QStringLiteral("<Preset Key=\"ENGY\" Value=\"100\"/><Preset Key=\"ENGY\" Value=\"100\"/>")).mid(1),
            QStringLiteral("passed (judged against unrecorded standards)"), unread, "Passed|judged against unrecorded standards|", "",
            QStringLiteral("^((?!High limit).)*$"), passedReading, "", "line 29) is given a second time"},
        {"preset beyond", {{QStringLiteral("<Preset Key=\"ENGY\" Value=\"100\"/>"), QStringLiteral("<Preset Key=\"ENGY\" Value=\"100\"/><Preset Key=\"CHTI\" Value=\"5\"/>")}},
            QStringLiteral("passed (judged against unrecorded standards)"), unread, "Passed|judged against unrecorded standards|", "",
            QStringLiteral("^((?!High limit).)*$"), passedReading, "", "line 29) are more than the 1 its readings take"},
        // A file saved before the values were kept names the standards alone: their
        // present limits stand for what judged the result, as they did.
        {"earlier", {{QStringLiteral("<PresetEnergy>100<"), QStringLiteral("<PresetEnergy>200<")}}, QStringLiteral("passed"), QString(),
            "Passed||IEC 60601-2-4", "", QStringLiteral("IEC 60601-2-4</td><td[^>]*>230.0</td><td[^>]*>170.0</td>"),
            QStringLiteral(">200.0</td><td[^>]*>104.2</td>"), ""},
        // Changed alike in the file and its record, what judged the result would be
        // the file's: the verdict is held against its readings.
        {"tightened", both(QStringLiteral("Value=\"15\""), QStringLiteral("Value=\"3\"")) + both(QStringLiteral("Value=\"-15\""), QStringLiteral("Value=\"-3\"")),
            contradicted, QString(), guideContradicted, "Energy: preset 100.0 J\nIEC 60601-2-4: Energy high 103.0 J, low 97.0 J",
            QStringLiteral("IEC 60601-2-4</td><td[^>]*>103.0</td><td[^>]*>97.0</td>"), passedReading, saidPassed},
        {"preset both", {{QStringLiteral("<PresetEnergy>100<"), QStringLiteral("<PresetEnergy>200<")}, {QStringLiteral("Value=\"100\""), QStringLiteral("Value=\"200\"")}},
            contradicted, QString(), guideContradicted, "Energy: preset 200.0 J\nIEC 60601-2-4: Energy high 230.0 J, low 170.0 J",
            QStringLiteral("IEC 60601-2-4</td><td[^>]*>230.0</td><td[^>]*>170.0</td>"), QStringLiteral(">200.0</td><td[^>]*>104.2</td>"),
            saidPassed},
        {"reading", {{QStringLiteral(">104.2<"), QStringLiteral(">115.5<")}}, contradicted, QString(), guideContradicted, judged, judgedLimits,
            QStringLiteral(">100.0</td><td[^>]*>115.5</td>"), saidPassed},
        // Judged at a preset in the thousands: preset and limits with their blank.
        {"preset thousands", {{QStringLiteral("<Preset Key=\"ENGY\" Value=\"100\"/>"), QStringLiteral("<Preset Key=\"ENGY\" Value=\"5000\"/>")}},
            contradicted, QString(), guideContradicted, "Energy: preset 5 000.0 J\nIEC 60601-2-4: Energy high 5 750.0 J, low 4 250.0 J",
            QStringLiteral("IEC 60601-2-4</td><td[^>]*>5&nbsp;750.0</td><td[^>]*>4&nbsp;250.0</td>"),
            QStringLiteral(">5&nbsp;000.0</td><td[^>]*>104.2</td>"), saidPassed},
        {"status", {{QStringLiteral("<Status Value=\"1\"/>"), QStringLiteral("<Status Value=\"2\"/>")}},
            QStringLiteral("failed (its readings give another verdict)"), QString(), "Failed|its readings give another verdict|", judged, judgedLimits,
            passedReading, "its result (failed) holds a verdict that its readings do not give"},
        // The result's status first, then its reading's.
        {"reading status", {{QStringLiteral("<Status Value=\"1\"/>"), QStringLiteral("<Status Value=\"1\" />")}, {QStringLiteral("<Status Value=\"1\"/>"), QStringLiteral("<Status Value=\"2\"/>")}},
            contradicted, QString(), guideContradicted, judged, judgedLimits, passedReading, saidPassed},
        // Its standard holds no limit for it, in the file and in the record: the pass
        // was judged by nothing.
        {"no limits", both(QStringLiteral(" Value=\"15\""), QString()) + both(QStringLiteral(" Value=\"-15\""), QString()),
            QStringLiteral("not judged (no limits for its readings)"), QString(), "Not judged|no limits for its readings|IEC 60601-2-4", "",
            QStringLiteral("IEC 60601-2-4</td><td[^>]*></td><td[^>]*></td>"), passedReading, ""},
        // In the record alone: the limits that judged it held no value.
        {"no limits recorded", inRecord(QStringLiteral(" Value=\"15\""), QString()) + inRecord(QStringLiteral(" Value=\"-15\""), QString()),
            QStringLiteral("not judged (no limits for its readings)"), QString(), "Not judged|no limits for its readings|",
            "Energy: preset 100.0 J\nIEC 60601-2-4: no limits", QStringLiteral("IEC 60601-2-4</td><td[^>]*></td><td[^>]*></td>"), passedReading,
            saidOther},
        // Its reading typed as the operator's verdict: nothing a limit judges is left,
        // and the record's preset judged no reading.
        {"reading type", {{QStringLiteral("Type=\"1\" Variant=\"Double\">104.2<"), QStringLiteral("Type=\"3\" Variant=\"Double\">104.2<")}},
            QStringLiteral("not judged (no reading to judge)"), unread, "Not judged|no reading to judge|", "", QStringLiteral("^((?!High limit).)*$"),
            passedReading, "", "are more than the 0 its readings take"},
        // A run whose limits could not be read failed its readings and says so.
        {"status said", {{QStringLiteral("<Status Value=\"1\"/>"), QStringLiteral("<Status Value=\"2\">The limits of the test could not be read.</Status>")}},
            QStringLiteral("failed"), QString(), "Failed||IEC 60601-2-4", "",
            judgedLimits, passedReading, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        QString changed = saved;
        for (const auto& [from, to] : c.edits) {
            ASSERT_GE(changed.indexOf(from), 0) << from.toStdString();
            changed.replace(changed.indexOf(from), from.size(), to);
        }
        if (QLatin1String(c.change) == QLatin1String("earlier"))
            changed.replace(record, QStringLiteral("<JudgedAgainst><Standard Alpha=\"%1\" Complete=\"%2\"/></JudgedAgainst>")
                                        .arg(QStringLiteral("IEC 60601-2-4"), templateStandards(100).value(0).value(1)));
        const QString edited = dir.filePath(QStringLiteral("edited-%1.xml").arg(QLatin1String(c.change)));
        ASSERT_TRUE(writeFile(edited, changed.toUtf8()));

        host::MainWindow window(plugInHost);
        window.show();
        ASSERT_TRUE(window.openFile(edited));
        EXPECT_TRUE(window.sequence().loadProblems().join(QString()).contains(QLatin1String(c.problem), Qt::CaseInsensitive))
            << window.sequence().loadProblems().join(QString()).toStdString();
        const std::string listed = QStringLiteral("VFIB Energy  [%1]%2").arg(c.status, QString(c.note).replace(QStringLiteral(" ("), QStringLiteral("  ("))).toStdString();
        EXPECT_EQ(window.sequenceList()->item(0)->text().toStdString(), listed);
        EXPECT_EQ(window.sequenceList()->item(0)->background().color().rgb() == host::lookColour(host::ResultLook::Passed).rgb(),
            c.status.startsWith(QLatin1String("passed")))
            << "the tint of a pass";
        guideOpened.clear();
        operatorAction = Operator::NextWithoutRun;
        window.runFrom(0);
        EXPECT_EQ(guideOpened.join(QLatin1Char('\n')).toStdString(), c.guide);
        EXPECT_EQ(window.sequenceList()->item(0)->text().toStdString(), listed) << "Next judges nothing";
        const bool judgedWith = *c.judgedWith != '\0';
        EXPECT_EQ(window.sequenceList()->item(0)->toolTip().toStdString(), judgedWith ? "Judged with:\n" + std::string(c.judgedWith) : "");
        boxes.clear();

        const QString html = dir.filePath(QStringLiteral("edited-%1.html").arg(QLatin1String(c.change)));
        const test::HostRun run = test::runHost({QStringLiteral("report"), edited, QStringLiteral("-o"), html});
        const QString printed = withPlainStatuses(QString::fromUtf8(fileContent(html)));
        EXPECT_TRUE(printed.contains(QStringLiteral("<h2>1. VFIB Energy: %1%2</h2>").arg(c.status, c.note))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QRegularExpression(c.limits, QRegularExpression::DotMatchesEverythingOption))) << printed.toStdString();
        // The preset as the tooltip names it, its blank a no-break one.
        const QString judgedPreset = QString::fromLatin1(c.judgedWith)
                                         .section(QStringLiteral("preset "), 1)
                                         .section(QStringLiteral(" J"), 0, 0)
                                         .replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
        EXPECT_EQ(printed.contains(QRegularExpression(QStringLiteral("Judged with.*;Energy</td><td[^>]*>%1</td><td[^>]*>J</td>").arg(judgedPreset),
                      QRegularExpression::DotMatchesEverythingOption)),
            judgedWith)
            << "the preset that judged it";
        // The result row holds the preset that judged the reading.
        EXPECT_TRUE(printed.contains(QRegularExpression(QStringLiteral("Result:.*Energy</td><td[^>]*") + c.reading, QRegularExpression::DotMatchesEverythingOption)))
            << printed.toStdString();
        EXPECT_EQ(run.exitCode, judgedWith || !c.note.isEmpty() ? 1 : 0);
        EXPECT_EQ(run.err.contains(QStringLiteral("Test 1 of the sequence (VFIB Energy): %1").arg(QLatin1String(c.said))), *c.said != '\0')
            << run.err.toStdString();

        // A limit edited asks first, naming the result as the list does; only a record
        // that matches calls it judged with the present settings and limits.
        if (QLatin1String(c.change) == QLatin1String("unreadable"))
            continue; // its standard was not read: the tab holds no limit of it
        window.selectElement(0);
        auto* limits = window.limitsDock()->findChild<QTableWidget*>(QStringLiteral("limits"));
        ASSERT_TRUE(limits);
        boxes.clear();
        limits->item(0, host::XLimitView::HighColumn)->setText(QStringLiteral("25"));
        QApplication::processEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        const char* present = judgedWith || !c.note.isEmpty()          ? "."
            : c.status.startsWith(QLatin1String("not judged")) ? ", measured with its present settings and limits."
                                                               : ", measured and judged with its present settings and limits.";
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("holds the result of a run (%1)%2 Changing").arg(c.status, QLatin1String(present))))
            << boxes[0].toStdString();
    }

    // A battery test saved with a charge time of 0 where no discharge came opens
    // whole, and stays failed by its record without more said. Beside those failing
    // places, a first reading stored passed beyond the recorded 20 s, or failed within
    // it, is held against the failed verdict all the same.
    const QString chti = QStringLiteral("<Limit Key=\"CHTI\" Unit=\"s\"><High Value=\"20\"/></Limit>");
    const QString iec = QStringLiteral("Alpha=\"IEC 60601-2-4\" Complete=\"%1\"").arg(templateStandards(100).value(0).value(1));
    const struct {
        const char* first; // the first place's reading
        int status;        // and its stored status
        const char* listed;
    } batteries[] = {
        {"5.3", emsPassed, "Battery Capacity  [failed]"},
        {"25", emsPassed, "Battery Capacity  [failed (its readings give another verdict)]"},
        {"5.3", emsFailed, "Battery Capacity  [failed (its readings give another verdict)]"},
    };
    for (const auto& b : batteries) {
        SCOPED_TRACE(b.listed);
        QString places;
        for (int n = 1; n <= 20; ++n)
            places += QStringLiteral("<Measurement Key=\"CHTI%1\"><Value Type=\"1\" Variant=\"Double\">%2</Value><Unit>s</Unit><Status Value=\"%3\"/></Measurement>")
                          .arg(n)
                          .arg(n == 1 ? QLatin1String(b.first) : QLatin1String("0"))
                          .arg(n == 1 ? b.status : 2);
        const QString zeros = dir.filePath(QStringLiteral("zeros.xml"));
        ASSERT_TRUE(writeFile(zeros, QStringLiteral("<TestSequence PlugIn=\"TarvoX\"><Item TestID=\"1400\"><TestElement ID=\"1\"><ExpectedResult><Standard %1 Flags=\"1\">%2</Standard>"
                                                    "</ExpectedResult><ResultItem><Status Value=\"2\"/>%3</ResultItem></TestElement>"
                                                    "<JudgedAgainst Values=\"True\"><Standard %1>%2</Standard></JudgedAgainst></Item></TestSequence>")
                                         .arg(iec, chti, places)
                                         .toUtf8()));
        host::MainWindow window(plugInHost);
        ASSERT_TRUE(window.openFile(zeros));
        EXPECT_TRUE(window.sequence().loadProblems().isEmpty()) << window.sequence().loadProblems().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(window.sequenceList()->item(0)->text().toStdString(), b.listed);
    }
}
