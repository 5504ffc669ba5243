// "kelto-host report", run as a technician runs it: the report of a saved
// sequence as HTML and PDF, and what it says when it cannot make one.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/RegistryKey.h"
#include "host/app/PlugInHost.h"
#include "host/Judgement.h"
#include "host/Report.h"
#include "host/app/Sequence.h"
#include "host/app/SequenceReport.h"
#include "platform/interfaces/Standards.h"
#include "platform/interfaces/TestData.h"
#include "tests/support/FileRights.h"
#include "tests/support/HostProcess.h"
#include "tests/support/HostileXml.h"
#include "tests/support/TestFiles.h"

using namespace kelto;

namespace {

class ReportCommand : public ::testing::Test {
protected:
    // Runs before each test, in this order. It removes the registry file and then writes the
    // template, so the only key the host program finds is the one set here. It loads the plug-in
    // in this process and saves a two-element sequence to the temporary folder. A fatal assertion
    // here stops the test before its body runs.
    void SetUp() override
    {
        // The program reads the same registry file as this test.
        QFile::remove(host::RegistryStore::filePath());
        // The template path comes from a build definition. The last test overwrites it with a
        // missing file, and the next SetUp sets it back after removing the registry.
        setTemplate(QStringLiteral(KELTO_SHIPPED_TEMPLATE));
        ASSERT_TRUE(plugInHost.load()) << plugInHost.error().description().toStdString();
        host::Sequence sequence;
        // Test ID 300 prints as "Charge Time" and 100 as "VFIB Energy" in the tests below. Both
        // are checked because a null element would make the renaming and the loop below
        // dereference nothing.
        auto charge = sequence.add(*plugInHost.plugIn(), 300);
        auto vfib = sequence.add(*plugInHost.plugIn(), 100);
        ASSERT_TRUE(charge && vfib);
        // Only the first element is renamed, which is why the first heading checked in the first
        // test reads "1. Charge time before service".
        charge->Info()->SetName(QStringLiteral("Charge time before service"));
        // This is the first standard offered for test 100. Both elements get a copy of it, so its
        // name "IEC 60601-2-4" is expected under each heading of the first test.
        const Ptr<IStandard> iec = plugInHost.plugIn()->Tests()->Item(100)->Limits()->Standards()->Item(0);
        for (const auto& element : {charge, vfib})
            element->Limits()->CreateStandard(iec->AlphaName(), iec->CompleteName());
        QString error;
        ASSERT_TRUE(sequence.save(sequenceFile(), &error)) << error.toStdString();
    }

    // Writes the Configuration value under the plug-in's key in the local-machine hive of the
    // host's registry store. The child processes started by runHost read the same file, so a
    // change here reaches every later run in the same test.
    static void setTemplate(const QString& file)
    {
        host::RegistryKey key;
        key.CreateKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
        key.SetValue(QStringLiteral("Configuration"), file);
    }
    QString sequenceFile() const { return dir.filePath(QStringLiteral("service-check.xml")); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Returns an empty array when the file cannot be opened, so a missing report compares unequal
    // to "the earlier report" instead of failing here.
    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The rows of a report's tables, each its cells' texts between "|" without the
    // empty cells at either end.
    static QStringList tableRows(QString html)
    {
        // A blank between digits is a no-break one, and reads as a blank.
        html.replace(QRegularExpression(QStringLiteral("(\\d)&nbsp;(?=\\d)")), QStringLiteral("\\1 "))
            .replace(QRegularExpression(QStringLiteral("</t[dh]>\\s*<t[dh][^>]*>")), QStringLiteral("|"))
            .replace(QStringLiteral("</tr>"), QStringLiteral("\n"))
            .remove(QRegularExpression(QStringLiteral("<[^>]*>|&nbsp;")));
        QStringList rows;
        for (const QString& row : html.split(QLatin1Char('\n')))
            rows << row.trimmed().remove(QRegularExpression(QStringLiteral("^\\||\\|+$")));
        return rows;
    }
    // The same of a printed document's tables, a no-break space read as a blank.
    static QStringList printedRows(const QTextDocument& document)
    {
        QStringList rows;
        for (QTextTable* table : host::tablesOf(document)) {
            for (int r = 0; r < table->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columns(); ++c) {
                    QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                    cell.setPosition(table->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
                    // Each no-break space becomes a blank, so "12 345.7" printed with a no-break
                    // space compares equal to the expected text.
                    cells << cell.selectedText().replace(QChar(QChar::Nbsp), QLatin1Char(' ')).trimmed();
                }
                rows << cells.join(QLatin1Char('|')).remove(QRegularExpression(QStringLiteral("^\\|+|\\|+$")));
            }
        }
        return rows;
    }
    // A failed ASSERT here returns only from write, not from the calling test, which goes on
    // running. WriteOnly truncates an existing file, so this also resets a report that an earlier
    // step changed.
    static void write(const QString& file, const QByteArray& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A fresh folder for each test, because gtest builds a new fixture per test. It is removed
    // with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    // An in-process host, used to build the saved sequence and, in the readings test, to load a
    // file and print it without the program.
    host::PlugInHost plugInHost;
};

} // namespace

TEST_F(ReportCommand, PrintsASavedSequenceAsHtmlAndAsPdf)
{
    // The format follows the output's extension. Here it is HTML, and the second run shows that an
    // upper-case ".PDF" still yields a PDF.
    const test::HostRun html = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("--output"), path("report.html")});
    ASSERT_EQ(html.exitCode, 0) << html.err.toStdString();
    // A successful report writes nothing to standard output.
    EXPECT_TRUE(html.out.isEmpty());
    const QString text = QString::fromUtf8(contents(path("report.html")));
    EXPECT_TRUE(text.contains(QStringLiteral("<h1>Test report: service-check.xml</h1>"))) << text.left(400).toStdString();
    // Headings are numbered in sequence order and use each element's name, so the renamed first
    // element comes before the second.
    const qsizetype first = text.indexOf(QStringLiteral("<h2>1. Charge time before service</h2>"));
    const qsizetype second = text.indexOf(QStringLiteral("<h2>2. VFIB Energy</h2>"));
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // Each element prints its settings and its limits under its own heading.
    EXPECT_GT(text.indexOf(QStringLiteral("Preset Energy"), first), first);
    // The first standard name found after the first heading must lie before the second heading,
    // and the search from the second heading must find another. Each element therefore prints its
    // own copy.
    EXPECT_LT(text.indexOf(QStringLiteral("IEC 60601-2-4"), first), second);
    EXPECT_GT(text.indexOf(QStringLiteral("IEC 60601-2-4"), second), second);

    const test::HostRun pdf = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), path("report.PDF")});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    EXPECT_TRUE(contents(path("report.PDF")).startsWith("%PDF-"));
}

TEST_F(ReportCommand, AGoodSequenceWithAResultIsReportedWithoutAWordOnStandardError)
{
    // This file records no JudgedAgainst element, unlike the one built in the readings test. Item
    // 1 has status 2 and no limits; item 2 has status 1 and an IEC limit of plus or minus 15
    // percent. The headings expected below show 2 printed as failed and 1 as passed.
    write(path("result.xml"), R"xml(<TestSequence PlugIn="TarvoX">
  <Item TestID="100">
    <TestElement TestID="100" ID="100" PlugIn="TarvoX" Filter="0">
      <Info Name="VFIB Energy" Parameter="Energy" Type="Defibrillator"/>
      <PlugInData PlugIn="TarvoX"><PresetEnergy>100</PresetEnergy></PlugInData>
      <ResultItem MTI="1">
        <Status Value="2"/>
        <Measurement Key="ENGY"><Value Variant="Double" Type="1">119.6</Value><Unit>J</Unit><Status Value="2"/></Measurement>
      </ResultItem>
    </TestElement>
  </Item>
  <Item TestID="100">
    <TestElement TestID="100" ID="100" PlugIn="TarvoX" Filter="0">
      <Info Name="Unticked" Parameter="Energy" Type="Defibrillator"/>
      <PlugInData PlugIn="TarvoX"><PresetEnergy>100</PresetEnergy></PlugInData>
      <ExpectedResult><Standard Alpha="IEC 60601-2-4" Complete="IEC" Flags="1"><Limit Key="ENGY" Unit="J">
        <High Value="15" Formula="X+(X*Y%)"/><Low Value="-15" Formula="X+(X*Y%)"/></Limit></Standard></ExpectedResult>
      <ResultItem MTI="1">
        <Status Value="1"/>
        <Measurement Key="ENGY"><Value Variant="Double" Type="1">119.6</Value><Unit>J</Unit><Status Value="1"/></Measurement>
      </ResultItem>
    </TestElement>
  </Item>
</TestSequence>)xml");
    // Also where the session has no runtime folder, of which Qt would warn.
    const test::HostRun run = test::runHost({QStringLiteral("report"), path("result.xml"), QStringLiteral("-o"), path("report.html")}, {}, [&](QProcess& host) {
        // The environment is copied from this process, and the two variables are removed only for
        // the child.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // With no logging rules inherited from the test's environment, a warning cannot be
        // silenced before the empty standard-error check below sees it.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        host.setProcessEnvironment(environment);
    });
    EXPECT_EQ(run.exitCode, 0);
    // Compared as std::string so that a failure prints whatever was written.
    EXPECT_EQ(run.err.toStdString(), "");
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(contents(path("report.html")).contains("119.6"));
    // Saved before the standards that judged a result were recorded, a verdict says so:
    // a pass is not printed beside IEC's 115 J, which it may never have been judged against.
    EXPECT_TRUE(withPlainStatuses(QString::fromUtf8(contents(path("report.html")))).contains(QStringLiteral("<h2>1. VFIB Energy: failed (judged against unrecorded standards)</h2>")));
    EXPECT_TRUE(withPlainStatuses(QString::fromUtf8(contents(path("report.html")))).contains(QStringLiteral("<h2>2. Unticked: passed (judged against unrecorded standards)</h2>")));
    // The standard stored in item 2's expected result is not printed, because nothing records that
    // it judged the result.
    EXPECT_FALSE(contents(path("report.html")).contains("IEC 60601-2-4"));
}

TEST_F(ReportCommand, AReadingNeverPrintsOnTheLimitItFailsOrOnItsOtherSide)
{
    // Cells of limit rows read name|standard|high|low|unit, and those of reading rows read
    // name|setting|reading|unit. Take the rate case with setting 60 and limits of plus or minus 5
    // with formula X+(X*Y%): 60+60*5% gives 63 high and 57 low, printed "Rate|MFR|63|57|ppm".
    const QString iec = QStringLiteral(R"x(<Standard Alpha="IEC" Complete="IEC"><Limit Key="CHTI" Unit="s"><High Value="15"/></Limit></Standard>)x");
    const QString mfr = QStringLiteral(R"x(<Standard Alpha="MFR" Complete="MFR"><Limit Key="%1" Unit="%2">%3</Limit></Standard>)x");
    const QString rate = mfr.arg(QStringLiteral("PACR"), QStringLiteral("ppm"),
        QStringLiteral(R"x(<High Value="5" Formula="X+(X*Y%)"/><Low Value="-5" Formula="X+(X*Y%)"/>)x"));
    // Each case becomes one item of the saved file. The last case with a value near 12 345 shows
    // why a reading keeps one decimal: 12345.67 prints as "12 345.7", which stays above the
    // limit's "12 345.6" rather than reading as equal to it.
    const struct {
        int testId;
        const char* settings;
        QString standards;
        const char* key;
        const char* reading;
        const char* limitRow;   // the cells of the last limit row
        const char* readingRow; // and of the reading's row
    } cases[] = {
        {300, "", iec, "CHTI", "15.4", "Charge Time|IEC|15||s", "Charge Time||15.4|s"},
        {300, "", iec + mfr.arg("CHTI", "s", R"x(<High Value="5"/>)x"), "CHTI", "5.3", "Charge Time|MFR|5||s", "Charge Time||5.3|s"},
        {1400, "", mfr.arg("CHTI", "s", R"x(<High Value="20"/>)x"), "CHTI1", "20.4", "Charge Time|MFR|20||s", "Charge Time 1||20.4|s"},
        {1200, "<Rate>60</Rate>", rate, "PACR", "63.4", "Rate|MFR|63|57|ppm", "Rate|60|63.4|ppm"},
        {1200, "<Rate>60</Rate>", rate, "PACR", "56.6", "Rate|MFR|63|57|ppm", "Rate|60|56.6|ppm"},
        // A limit keeps its decimals: 74 ppm beside a limit printed "74" would read as on it.
        {1200, "<Rate>70</Rate>", rate, "PACR", "73.6", "Rate|MFR|73.5|66.5|ppm", "Rate|70|74|ppm"},
        // Readings and limits with a blank between the thousands and the hundreds.
        {400, "", mfr.arg("PEAV", "V", R"x(<Low Value="999"/>)x"), "PEAV", "0", "Peak Voltage|MFR||999.0|V", "Peak Voltage||0.0|V"},
        {400, "", mfr.arg("PEAV", "V", R"x(<Low Value="1000"/>)x"), "PEAV", "999", "Peak Voltage|MFR||1 000.0|V", "Peak Voltage||999.0|V"},
        {400, "", mfr.arg("PEAV", "V", R"x(<High Value="999"/>)x"), "PEAV", "1000", "Peak Voltage|MFR|999.0||V", "Peak Voltage||1 000.0|V"},
        {400, "", mfr.arg("PEAV", "V", R"x(<High Value="5000"/>)x"), "PEAV", "5000.4", "Peak Voltage|MFR|5 000.0||V", "Peak Voltage||5 000.4|V"},
        {400, "", mfr.arg("PEAV", "V", R"x(<High Value="12345.6"/>)x"), "PEAV", "12345.67", "Peak Voltage|MFR|12 345.6||V",
            "Peak Voltage||12 345.7|V"},
        {400, "", mfr.arg("PEAV", "V", R"x(<Low Value="-12000"/>)x"), "PEAV", "-12345.67", "Peak Voltage|MFR||-12 000.0|V",
            "Peak Voltage||-12 345.7|V"},
        {1400, "", mfr.arg("CHTI", "s", R"x(<High Value="1000"/>)x"), "CHTI1", "1000.4", "Charge Time|MFR|1 000||s", "Charge Time 1||1 000.4|s"},
    };
    // The items are built in case order, which the ordered search in expectRows relies on.
    QString items;
    for (const auto& c : cases) {
        // An empty standard element is recorded as judging the result for each of IEC and MFR that
        // the case's limits name. The second case gets both, so these results carry recorded
        // standards, unlike the previous test's file.
        QString judged;
        for (const char* name : {"IEC", "MFR"})
            if (c.standards.contains(QStringLiteral("Alpha=\"%1\"").arg(QLatin1String(name))))
                judged += QStringLiteral(R"x(<Standard Alpha="%1" Complete="%1"/>)x").arg(QLatin1String(name));
        // A single multi-argument arg call substitutes all six markers at once. A "%" inside an
        // inserted value, such as "Y%)" in a formula, is therefore never read as a marker.
        items += QStringLiteral(R"x(<Item TestID="%1"><TestElement TestID="%1" ID="%1" PlugIn="TarvoX" Filter="0">)x"
                                R"x(<PlugInData PlugIn="TarvoX">%2</PlugInData><ExpectedResult>%3</ExpectedResult>)x"
                                R"x(<ResultItem><Status Value="2"/><Measurement Key="%4"><Value Variant="Double" Type="1">%5</Value>)x"
                                R"x(<Status Value="2"/></Measurement></ResultItem></TestElement><JudgedAgainst>%6</JudgedAgainst></Item>)x")
                     .arg(QString::number(c.testId), QLatin1String(c.settings), c.standards, QLatin1String(c.key), QLatin1String(c.reading), judged);
    }
    write(path("readings.xml"), (QStringLiteral("<TestSequence PlugIn=\"TarvoX\">") + items + QStringLiteral("</TestSequence>")).toUtf8());
    // For each case in order, this finds its reading row at or after "at". The last matching limit
    // row at or before it must also lie at or after "at", so the limit belongs to the same
    // element. In the second case it finds MFR's row after IEC's. Moving "at" past the reading
    // matches the two cases that share "Rate|MFR|63|57|ppm" to their own items.
    const auto expectRows = [&](const QStringList& rows) {
        qsizetype at = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.reading);
            const qsizetype reading = rows.indexOf(QLatin1String(c.readingRow), at);
            ASSERT_GE(reading, 0) << rows.join(QLatin1Char('\n')).toStdString();
            EXPECT_GE(rows.lastIndexOf(QLatin1String(c.limitRow), reading), at) << rows.join(QLatin1Char('\n')).toStdString();
            at = reading + 1;
        }
    };
    // The same under a locale of decimal commas and one of blanks as its separators.
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(locale);
        const test::HostRun run = test::runHost({QStringLiteral("report"), path("readings.xml"), QStringLiteral("-o"), path("readings.html")}, {},
            [&](QProcess& host) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                // LC_ALL is set only in the child's environment, so it does not change this
                // process. The in-process printing below sets Qt's default locale itself.
                environment.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
                host.setProcessEnvironment(environment);
            });
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString html = QString::fromUtf8(contents(path("readings.html")));
        expectRows(tableRows(html));
        // A value that wraps never reads as two: its thousands stay with its hundreds.
        EXPECT_TRUE(html.contains(QStringLiteral(">12&nbsp;345.7<"))) << html.toStdString();

        // The PDF prints the same document.
        host::Sequence sequence;
        QString error;
        // The file is loaded with the in-process plug-in, so the printed document is built from
        // the same items the program read.
        ASSERT_TRUE(sequence.load(path("readings.xml"), *plugInHost.plugIn(), &error)) << error.toStdString();
        QBuffer pdf;
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        QPdfWriter writer(&pdf);
        auto report = std::make_shared<host::Report>();
        // The standards held by all elements are collected once. The lambda hands that collection
        // back for every element.
        const Ptr<IStandardCollection> held = host::standardsHeldBy(sequence.elements());
        const QLocale previous;
        // The locale's first five characters, for example "de_DE" from "de_DE.UTF-8", become Qt's
        // default while the report is built and printed. The previous default is restored before
        // the checks, so a failed expectation does not leave it changed for later tests.
        QLocale::setDefault(QLocale(QLatin1String(locale).left(5)));
        host::printSequenceReport(sequence, path("readings.xml"), QDateTime::currentDateTime(), [&](const Ptr<ITestElement>&) { return held; }, report);
        // The document printed to the buffered PDF writer is returned, and its tables are read
        // back with printedRows.
        const auto printed = report->printedDocument(writer);
        QLocale::setDefault(previous);
        expectRows(printedRows(*printed));
    }
}

TEST_F(ReportCommand, ASequenceThatCannotBeReadIsNamedAndTheEarlierReportIsKept)
{
    // A named pipe in the folder, for the case that must refuse a pipe as input.
    ScopedFifo pipe(path("pipe.xml"));
    ASSERT_TRUE(pipe.made());
    write(path("broken.xml"), "<TestSequence><Item TestID=\"300\">");
    write(path("other.xml"), "<TemplateData/>");
    write(path("unknown.xml"), "<TestSequence><Item TestID=\"4242\"/></TestSequence>");
    // A file nested 100 levels, for the case whose message must name how many levels deep it is.
    write(path("deep.xml"), deeplyNested(100));
    // Each case pairs an input with text its message must contain. The empty text for the unknown
    // test ID requires only that the file is named and the exit code is 1.
    const struct {
        QString file;
        const char* says;
    } cases[] = {
        {path("missing.xml"), "No such file"},
        {path("broken.xml"), "line"},
        {path("other.xml"), "is not a test sequence"},
        {path("unknown.xml"), ""},
        {dir.path(), "it is a folder, not a regular file"},
        {path("pipe.xml"), "it is a named pipe, not a regular file"},
        {path("deep.xml"), "levels deep"},
        {QStringLiteral("/proc/self/status"), "is not XML: it does not begin with \"<\""}, // a file of no size, read whole
    };
    // Every case must leave this file exactly as written, proving a failed read writes no report.
    write(path("report.html"), "the earlier report");
    for (const auto& c : cases) {
        const test::HostRun run = test::runHost({QStringLiteral("report"), c.file, QStringLiteral("-o"), path("report.html")});
        EXPECT_EQ(run.exitCode, 1) << c.file.toStdString();
        EXPECT_TRUE(run.err.contains(c.file)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        // Advice beginning "Check" may appear at most once per message.
        EXPECT_LE(run.err.count(QStringLiteral("Check")), 1) << "advised once: " << run.err.toStdString();
        EXPECT_EQ(contents(path("report.html")), QByteArray("the earlier report"));
    }
}

TEST_F(ReportCommand, AnItemReadOnlyInPartIsNamedAndTheRestIsReportedWithExitOne)
{
    write(path("in-part.xml"), "<TestSequence>\n<Item TestID=\"300\"><ResultItem><Status Value=\"1\"/><Measurement Key=\"PACR\"/></ResultItem></Item>\n"
                               "<Item TestID=\"100\"/>\n"
                               "<Item TestID=\"300\"><ResultItem><Status Value=\"1\"/><Measurement Key=\"CHTI\">"
                               "<Value Type=\"1\" Variant=\"Double\">NaN</Value><Status Value=\"1\"/></Measurement></ResultItem></Item>\n"
                               "</TestSequence>\n");
    const test::HostRun run = test::runHost({QStringLiteral("report"), path("in-part.xml"), QStringLiteral("-o"), path("report.html")});
    // The report is written, yet the exit code is 1 because part of the file was not read.
    EXPECT_EQ(run.exitCode, 1) << "the report is not the whole file's";
    EXPECT_TRUE(run.err.contains(QStringLiteral("Item 1 (TestID \"300\", line 2) of %1: its result cannot be read").arg(path("in-part.xml"))))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("PACR"))) << run.err.toStdString();
    const QString text = QString::fromUtf8(contents(path("report.html")));
    EXPECT_TRUE(text.contains(QStringLiteral("<h2>1. Charge Time (result not read from the file)</h2>"))) << text.left(1200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<h2>2. VFIB Energy</h2>")));
    // A reading that cannot be read is named, never printed as 0 under "passed".
    EXPECT_TRUE(run.err.contains(QStringLiteral("Item 3 (TestID \"300\", line 4) of %1: its result cannot be read (A stored Double value cannot "
                                                "be read: \"NaN\"")
                                     .arg(path("in-part.xml"))))
        << run.err.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<h2>3. Charge Time (result not read from the file)</h2>"))) << text.toStdString();
    // Items 1 and 3 have status 1, which the earlier test printed as passed. Here no heading says
    // "passed", because their results were not read.
    EXPECT_FALSE(text.contains(QStringLiteral("passed")));
    // Each is said once, with the file.
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly two lines are expected, one for each unreadable item. Each names the file.
    EXPECT_EQ(lines.size(), 2) << run.err.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(path("in-part.xml"))) << line.toStdString();
}

TEST_F(ReportCommand, ReadsTheRegistryOnceAndWritesNoSettingItHoldsAlready)
{
    const QString registry = host::RegistryStore::filePath();
    // The registry file must first be aged by ageFile before its uses are counted.
    ASSERT_TRUE(ageFile(registry));
    FileUseCount uses(registry);
    ASSERT_TRUE(uses.watching());
    const test::HostRun run = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), path("report.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // One open means the command reads the registry a single time. Zero replacements means it does
    // not rewrite settings the file already holds.
    EXPECT_EQ(uses.opens(), 1);
    EXPECT_EQ(uses.replacements(), 0);
}

TEST_F(ReportCommand, AReportNeverReplacesAFileThatMayNotBeWrittenWhoeverRunsIt)
{
    // A folder anyone may write, where a rename alone could replace any file in it.
    const QString shared = path("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    // Qt's permission flags take one hex digit each for owner, user, group and others. 0x7777
    // gives everyone read, write and execute, and 0x6666 below gives everyone read and write.
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
    const QString readOnly = shared + QStringLiteral("/archived.html");
    const QString othersFile = shared + QStringLiteral("/theirs.html");
    const QString othersShared = shared + QStringLiteral("/shared.html");
    const QString loop = shared + QStringLiteral("/loop.html");
    // A link to itself, so opening it fails with ELOOP, which is the reason this case expects. Its
    // mode is never applied because the loop is skipped when files are written.
    ASSERT_TRUE(QFile::link(loop, loop));
    const bool root = ::geteuid() == 0;
    // This is empty when setpriv is not on the search path, and then the other-user cases are
    // skipped.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Root writes any file: the other user's file is tried by root without that power.
    const QStringList withoutOverride{setpriv, QStringLiteral("--bounding-set"), QStringLiteral("-dac_override,-dac_read_search")};
    // ... and the other user's shared file by root without the power to give it that user.
    const QStringList withoutChown{setpriv, QStringLiteral("--bounding-set"), QStringLiteral("-chown")};
    // Returns the account name for an ID, or the number itself when there is no such entry, so the
    // expected reason matches either way. ID 65534 stands for the other user in both owner and
    // group.
    const auto userOf = [](uid_t id) {
        const passwd* user = ::getpwuid(id);
        return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(id);
    };
    const auto groupOf = [](gid_t id) {
        const group* named = ::getgrgid(id);
        return named ? QString::fromLocal8Bit(named->gr_name) : QString::number(id);
    };
    const struct {
        QString file;
        QFile::Permissions mode;
        bool othersOwn;
        QString reason;
    } cases[] = {
        {readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, false, QStringLiteral("the file is read-only (mode 0444)")},
        {loop, {}, false, QString::fromLocal8Bit(std::strerror(ELOOP))},
        {othersFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, true,
            QStringLiteral("this user may not write the file (%1)").arg(QString::fromLocal8Bit(std::strerror(EACCES)))},
        // Another user's file that anyone may write, written by one who cannot give it
        // that user: it would become the writer's own.
        {othersShared, QFileDevice::Permissions(0x6666), true,
            QStringLiteral("the file that would replace it cannot keep its owner %1 and its group %2 (%3)")
                .arg(userOf(65534), groupOf(65534), QString::fromLocal8Bit(std::strerror(EPERM)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // GTEST_SKIP ends the whole test, not just this case. The two other-user cases come last,
        // so the read-only and loop cases have already run for a user who is not root.
        if (c.othersOwn && (!root || setpriv.isEmpty())) {
            GTEST_SKIP() << "another user's file is made by root, and tried by root through setpriv";
        }
        if (c.file != loop) {
            write(c.file, "the earlier report");
            ASSERT_TRUE(QFile::setPermissions(c.file, c.mode));
            if (c.othersOwn) {
                // Only root reaches this line, and it hands the file to user and group 65534.
                ASSERT_EQ(::chown(QFile::encodeName(c.file).constData(), 65534, 65534), 0);
            }
        }
        struct stat before {};
        // lstat describes the link itself rather than a target, which the loop does not have. The
        // inode, mode and owner recorded here are compared after the run.
        ASSERT_EQ(::lstat(QFile::encodeName(c.file).constData(), &before), 0);
        // The folder's listing, hidden and system entries included, is kept so that any file left
        // beside the target shows up after the run.
        const QStringList entries = QDir(shared).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
        // Cases owned by another user run with a capability-limited setpriv list. The shared file
        // drops only the power to give a file away, and the other file drops the power to override
        // file permissions.
        const test::HostRun run = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), c.file},
            !c.othersOwn ? QStringList{} : c.file == othersShared ? withoutChown : withoutOverride);
        EXPECT_EQ(run.exitCode, 1);
        // The reason is known: nothing else is to be checked.
        EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot write the report %1: %2. It stays as it is; write the report under another name.")
                                         .arg(c.file, c.reason)))
            << run.err.toStdString();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(c.file).constData(), &after), 0);
        // The same inode shows the path still names the original file, not a renamed replacement.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file is not replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (c.file != loop) {
            EXPECT_EQ(contents(c.file), QByteArray("the earlier report"));
        }
        EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), entries) << "no file is left beside it";
    }
}

TEST_F(ReportCommand, AReportKeepsWhoMayReadAndWriteTheFileItReplacesOrWritesNothing)
{
    // Other users reach the report, so that what they may do with it can be tried.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // In this ACL the owning group may only read, while the mask of rw- shows as the group bits of
    // mode 0664. The check for user 65533 with the file's group therefore expects no write,
    // although the mode seems to allow it.
    const QString othersToo = QStringLiteral("u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
    for (const char* name : {"bench.html", "bench.pdf"}) {
        SCOPED_TRACE(name);
        const QString report = path(name);
        write(report, "the earlier report");
        ASSERT_EQ(::chmod(QFile::encodeName(report).constData(), 0664), 0);
        ASSERT_TRUE(test::setAccessAcl(report, othersToo)) << std::strerror(errno);
        ASSERT_TRUE(test::setAttribute(report, "user.origin", "bench 3")) << std::strerror(errno);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(report).constData(), &before), 0);
        // Every check must hold after both the successful run and the refused one: mode, owner,
        // group, ACL, attribute, and who may write.
        const auto keptAsItWas = [&] {
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(report).constData(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(test::accessAcl(report), othersToo);
            EXPECT_EQ(test::attribute(report, "user.origin"), QByteArray("bench 3"));
            // A nullopt from writableAs, meaning it could not be tried, passes here and also
            // passes the check below.
            EXPECT_TRUE(test::writableAs(65534, 65534, report).value_or(true)) << "the other user may still write it";
            EXPECT_FALSE(test::writableAs(65533, before.st_gid, report).value_or(false)) << "the owning group may still only read it";
        };

        // The first run replaces the contents, and keptAsItWas then requires every right and
        // attribute to survive the replacement.
        const test::HostRun run = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), report});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_NE(contents(report), QByteArray("the earlier report"));
        keptAsItWas();

        // Where the new file cannot take them, the command writes nothing and says what
        // would be lost.
        write(report, "the earlier report");
        // While refusing is in scope, the command runs in this process, where that refusal
        // applies. The expected message names the ENOTSUP reason and both properties that would be
        // lost.
        test::AttributesRefused refusing;
        QString said;
        QTextStream err(&said);
        EXPECT_EQ(host::runReportCommand(sequenceFile(), report, err), 1);
        err.flush();
        EXPECT_EQ(said, QStringLiteral("Cannot write the report %1: the file that would replace it cannot keep its access ACL and its attribute "
                                       "user.origin (%2). It stays as it is; write the report under another name.\n")
                            .arg(report, QString::fromLocal8Bit(std::strerror(ENOTSUP))));
        EXPECT_EQ(contents(report), QByteArray("the earlier report"));
        keptAsItWas();
        // No file whose name contains "kelto-save" may remain in the folder after the refused
        // write.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("kelto-save")), QStringList{}) << "no temporary file is left";
    }
}

TEST_F(ReportCommand, AReportThatCannotBeWrittenOrAPlugInThatCannotStartFails)
{
    // The folder "missing" does not exist, so the write fails. Since no earlier report existed,
    // the message must not promise to keep one.
    const QString unwritable = path("missing/report.pdf");
    const test::HostRun run = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), unwritable});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot write the report %1").arg(unwritable))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("earlier report"))) << "there was none";
    EXPECT_FALSE(QFile::exists(unwritable));

    // Beyond the user's file size limit the write fails with its reason, where the
    // system's signal for it would end the program unexplained.
    write(path("limited.html"), "the earlier report");
    // The modifier runs in the child before the program starts. It limits files to 1024 bytes and
    // resets SIGXFSZ to its default, so an ignored disposition inherited from this process cannot
    // make the test pass on the program's behalf.
    const test::HostRun limited = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), path("limited.html")}, {}, [](QProcess& host) {
        host.setChildProcessModifier([] {
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        });
    });
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_TRUE(limited.err.contains(QStringLiteral("Cannot write the report %1: %2. Check the file name, the folder's permissions and the free space; an "
                                                    "earlier report of that name is kept.")
                                         .arg(path("limited.html"), QString::fromLocal8Bit(std::strerror(EFBIG)))))
        << limited.err.toStdString();
    // The over-long write must leave the earlier report intact, as the expected message promises.
    EXPECT_EQ(contents(path("limited.html")), QByteArray("the earlier report"));

    ScopedFifo pipe(path("pipe.html"));
    ASSERT_TRUE(pipe.made());
    // A pipe as output is refused with its own reason, and it is still a pipe afterwards.
    const test::HostRun toPipe = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), path("pipe.html")});
    EXPECT_EQ(toPipe.exitCode, 1);
    EXPECT_TRUE(toPipe.err.contains(QStringLiteral("Cannot write the report %1: it is a named pipe, not a regular file.").arg(path("pipe.html"))))
        << toPipe.err.toStdString();
    EXPECT_TRUE(isFifo(path("pipe.html")));

    // The template is pointed at a file that does not exist. SetUp of the next test removes the
    // registry and sets the template back.
    setTemplate(path("missing.mpc"));
    const test::HostRun noPlugIn = test::runHost({QStringLiteral("report"), sequenceFile(), QStringLiteral("-o"), path("report.html")});
    EXPECT_EQ(noPlugIn.exitCode, 1);
    EXPECT_TRUE(noPlugIn.err.contains(QStringLiteral("The plug-in cannot start"))) << noPlugIn.err.toStdString();
    // No report existed before this run, so none may be created when the plug-in fails to start.
    EXPECT_FALSE(QFile::exists(path("report.html")));
}
