/*
 * Exercises a report component that takes tables as three strings (a column format, a header row
 * and data rows), with optional title and headings, and turns them into HTML, a laid-out text
 * document for a PDF writer, or HTML and PDF files. Each test builds a Report, adds headings and
 * tables in order, then reads html(), printedDocument() or the written file and checks alignment,
 * widths, wrapping, page breaks, escaping, timing and error text. Helpers such as tablesOf,
 * laidOutInRange, reportTableHtml, reportCellHtml, writeFile, withFileSizeLimit and ScopedFifo
 * come from the included headers. The last two tests cover the service record and the test guide
 * settings and helper.
 */
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>
#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

#include "host/Report.h"
#include "host/ServiceRecord.h"
#include "host/TestElementBase.h"
#include "host/TestGuideServices.h"
#include "host/XmlDocument.h"
#include "platform/ComponentRuntime.h"
#include "platform/MessageBox.h"

using namespace kelto;
using namespace kelto::host;

namespace {

// A result table as the results print it, on a report of 7360 twips (W = 1000).
const QString kFormat = QStringLiteral("<+560|<2240|>+1000|>+1000|^+1000|<+!1000|<+560;");
// Cells start with '|' and a row ends with ';', so this row splits into an empty first cell and
// four captions: five cells against the seven columns of kFormat.
const QString kHeader = QStringLiteral("|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b Value}|{\\i\\b Unit};");
// Two data rows of five cells each: an empty first cell, an indented caption, a preset (empty in
// the first row), a value and a unit.
const QString kRows = QStringLiteral("|      Charge Time||7|s;|      Energy <J>|200|198.5|J;");
// The limits table as the standards print it on A4.
const QString kLimitFormat = QStringLiteral("<+560|<2240|<+%1|>+%1|>+%1|^+%1;").arg((Report::kDefaultWidth - 2800) / 4);
// Six cells against the six columns of kLimitFormat, whose fixed 560 and 2240 twips plus four
// equal shares add up to kDefaultWidth.
const QString kLimitHeader = QStringLiteral("|{\\i\\b Limits}|{\\i\\b Standard}|{\\i\\b High limit}|{\\i\\b Low limit}|{\\i\\b Unit};");

} // namespace

// Built through the component runtime by class name, as a host would build it, then cast to the
// concrete Report to reach its call log.
TEST(Report, RecordsEveryCallWithItsArguments)
{
    auto report = ComponentRuntime::instance().createAs<IReport>(QLatin1String(hostclass::Report));
    ASSERT_TRUE(report);
    auto own = std::dynamic_pointer_cast<Report>(report);
    own->setFlags(0x10);
    // The expected result shows the text before and including "::" dropped from the key.
    EXPECT_EQ(report->Translate(QStringLiteral("TarvoX"), QStringLiteral("312::Result:")), QStringLiteral("Result:"));
    // The argument 10 does not change the answer; the default width comes back.
    EXPECT_EQ(report->Width(10), Report::kDefaultWidth);
    EXPECT_EQ(report->Flags(), 0x10);
    report->TableSettingA(7);
    report->TableSettingB(0);
    report->TableSettingC(1);
    report->PrintTable(kFormat, kHeader, kRows, 0, 0, 0);

    // Every interface call is logged by name in the order made, the setters included.
    EXPECT_EQ(own->callNames(), (QStringList{QStringLiteral("Translate"), QStringLiteral("Width"), QStringLiteral("Flags"), QStringLiteral("TableSettingA"),
                                             QStringLiteral("TableSettingB"), QStringLiteral("TableSettingC"), QStringLiteral("PrintTable")}));
    // Arguments are kept with their types: Width's argument is logged as a 32-bit integer, and
    // TableSettingB's as a 16-bit one.
    EXPECT_EQ(own->calls()[0].args[1], Variant(QStringLiteral("312::Result:")));
    EXPECT_EQ(own->calls()[1].args[0], Variant(std::int32_t(10)));
    EXPECT_EQ(own->calls()[4].args[0], Variant(std::int16_t(0)));
    EXPECT_EQ(own->calls()[6].args[2], Variant(kRows));
    // Only PrintTable adds a table; the settings calls add none.
    ASSERT_EQ(own->tables().size(), 1);
}

TEST(Report, RendersATableWithEmphasisAlignmentAndWidths)
{
    Report report;
    // The format's columns add up to 560+2240+4*1000+560 = 7360 twips, so this width makes the
    // table exactly 100 %.
    report.setTableWidth(7360);
    report.PrintTable(kFormat, kHeader, kRows, 0, 0, 0);
    const QString html = report.html();

    EXPECT_TRUE(html.contains(QStringLiteral("<b><i>Result:</i></b>"))) << qPrintable(html);
    EXPECT_TRUE(html.contains(QStringLiteral("<b><i>Preset Value</i></b>")));
    // The RTF-like group and control words become HTML emphasis, leaving no backslash in the
    // output.
    EXPECT_FALSE(html.contains(QStringLiteral("\\i"))) << "control words are not shown";
    // Each of the caption's six leading blanks becomes a non-breaking space so the indent survives
    // HTML's whitespace collapsing.
    EXPECT_TRUE(html.contains(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Charge Time")));
    EXPECT_TRUE(html.contains(QStringLiteral("Energy &lt;J&gt;")));
    // The widths of the format fill the whole 7360-twip report: 560 of 7360 is 7.6 %.
    EXPECT_TRUE(html.contains(QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse: collapse\" width=\"100.0%\">")));
    const QString framed = QStringLiteral(" style=\"border: 1px solid #000000; white-space: nowrap\"");
    // A '+' in a column's format gives its cells a border; the empty first cell of the header
    // still gets that border and its 560/7360 width.
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"left\" width=\"7.6%\"") + framed + QStringLiteral("></td>")));
    // The second column, "<2240" without '+', has no border, only nowrap, at 2240/7360 = 30.4 %.
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"left\" width=\"30.4%\" style=\"white-space: nowrap\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\" width=\"13.6%\"") + framed + QStringLiteral(">198.5</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"center\" width=\"13.6%\"") + framed + QStringLiteral(">s</td>")));
    // One header row plus the two data rows.
    EXPECT_EQ(html.count(QStringLiteral("<tr")), 3);
    // 3 rows times 7 format columns = 21 cells, although each row string supplies only five.
    EXPECT_EQ(html.count(QStringLiteral("<td")), 21) << "seven columns in every row, also where a row has five cells";

    // Half the width of the report: the table takes half the page.
    report.setTableWidth(14720);
    // The same 7360-twip format on a 14720-twip report: 7360/14720 = 50 %.
    EXPECT_TRUE(report.html().contains(QStringLiteral("width=\"50.0%\">")));
}

TEST(Report, CellsStayOnOneLineWhereThePageHasRoom)
{
    // The limits and the twenty charge times of a battery series, as the plug-in
    // prints them on A4.
    Report report;
    // The second data row's standard name is the longest cell and must still fit on one line.
    report.PrintTable(kLimitFormat, kLimitHeader, QStringLiteral("|      Charge Time|IEC 60601-2-4|15||s;|      Energy|IEC 60601-2-4 Ed. 3|115.0|85.0|J;"), 0, 0, 0);
    // The fixed columns are 560+2240+560 = 3360 twips, and the four remaining columns share the
    // rest of the default width equally.
    const std::int32_t w = (Report::kDefaultWidth - 3360) / 4;
    const QString format = QStringLiteral("<+560|<2240|>+%1|>+%1|^+%1|<+!%1|<+560;").arg(w);
    QString rows;
    for (int i = 1; i <= 20; ++i)
        rows += QStringLiteral("|      Charge Time %1||5|s;").arg(i);
    report.PrintTable(format, kHeader, rows, 0, 0, 0);
    // Where the page has no room: a standard's name wider than the page, and a
    // caption as wide.
    const QString longName = QStringLiteral("Acceptance test") + QStringLiteral(" of the hospital's defibrillators").repeated(6);
    // Table 2 puts the long name in the Standard column and table 3 puts it in the caption column;
    // each name is far wider than the A4 page.
    report.PrintTable(kLimitFormat, kLimitHeader, QStringLiteral("|      Energy|%1|115.0|85.0|J;").arg(longName), 0, 0, 0);
    report.PrintTable(kLimitFormat, kLimitHeader, QStringLiteral("|      %1|IEC 60601-2-4|115.0|85.0|J;").arg(longName), 0, 0, 0);

    QBuffer pdf;
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    QPdfWriter writer(&pdf);
    const auto document = report.printedDocument(writer);
    // The four tables come back in the order they were printed, so indexes 0 to 3 match the
    // PrintTable calls above.
    const QList<QTextTable*> tables = tablesOf(*document);
    ASSERT_EQ(tables.size(), 4);
    // Counts the laid-out lines of the first block holding the text from the table's start; it
    // returns -1 when the text is missing or is found only in a later table.
    auto lines = [&](const QString& text, int table) {
        const QTextCursor found = document->find(text, tables[table]->firstPosition());
        return found.isNull() || found.position() > tables[table]->lastPosition() ? -1 : found.block().layout()->lineCount();
    };
    for (const char* text : {"Limits", "Standard", "High limit", "Low limit", "IEC 60601-2-4", "IEC 60601-2-4 Ed. 3", "115.0"})
        EXPECT_EQ(lines(QLatin1String(text), 0), 1) << text;
    for (const char* text : {"Result:", "Preset Value", "Value", "Unit"})
        EXPECT_EQ(lines(QLatin1String(text), 1), 1) << text;
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(lines(QStringLiteral("Charge Time %1").arg(i), 1), 1) << i;
    // The name wraps within the page beside captions and values on one line.
    EXPECT_GT(lines(QStringLiteral("Acceptance test"), 2), 1);
    EXPECT_EQ(lines(QStringLiteral("Energy"), 2), 1);
    EXPECT_EQ(lines(QStringLiteral("115.0"), 2), 1);
    EXPECT_GT(lines(QStringLiteral("Acceptance test"), 3), 1);
    // The extra unit allows for rounding of the frame's width against the page's.
    for (QTextTable* table : tables)
        EXPECT_LE(document->documentLayout()->frameBoundingRect(table).width(), document->pageSize().width() + 1) << "nothing is cut off at the page's edge";
}

TEST(Report, AnElementsHeadingAndTablesStandOnOnePageWhenTheyFitOnOne)
{
    // Elements of settings, some with limits, and a result of one to five rows under
    // headings, two longer than a page (the first of them at the top of the first
    // page) and one without tables, over a few pages: without care some heading ends
    // a page and its table begins the next, or a result goes on alone to the next
    // page, or its values without their captions, or a page is left empty.
    Report report;
    const QString settings = QStringLiteral("|      Duration|8.0|s;|      ECG Waveform|60 BPM|;");
    // Index into report.tables() of each element's last table; element 20 repeats the index of
    // element 19's last table, since it adds none.
    QList<int> lastTable; // of each element
    // Elements 1 and 50 have 70-row results longer than a page; every third element gets a limits
    // table; the others have results of 1 to 5 rows (1 + i % 5).
    for (int i = 1; i <= 80; ++i) {
        report.addHeading(QStringLiteral("Element %1").arg(i, 3, 10, QLatin1Char('0')));
        // Element 20 gets only its heading.
        if (i != 20) {
            report.PrintTable(kFormat, kHeader, settings, 0, 0, 0);
            if (i % 3 == 0)
                report.PrintTable(kLimitFormat, kLimitHeader, QStringLiteral("|      Sensed Rp|MFR|400.0|200.0|ms;"), 0, 0, 0);
            // With a header row, one Charge Time row gives two-row tables and 70 rows give 71,
            // enough to spill onto the next page.
            report.PrintTable(kFormat, kHeader, QStringLiteral("|      Charge Time||7|s;").repeated(i == 1 || i == 50 ? 70 : 1 + i % 5), 0, 0, 0);
        }
        lastTable.append(static_cast<int>(report.tables().size()) - 1);
    }
    report.addHeading(QStringLiteral("Element 081")); // without a table

    QBuffer pdf;
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    QPdfWriter writer(&pdf);
    const auto document = report.printedDocument(writer);
    ASSERT_GT(document->pageCount(), 3);
    const QList<QTextTable*> tables = tablesOf(*document);
    // Elements other than 20 print two tables each (79 * 2 = 158), and multiples of 3 from 3 to 78
    // add a limits table (26 more).
    ASSERT_EQ(tables.size(), 158 + 26);
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const qreal pageHeight = document->pageSize().height();
    // Blocks are laid out on one long surface, so the page is the top divided by the page height,
    // truncated.
    auto pageOf = [&](const QTextBlock& block) { return static_cast<int>(layout->blockBoundingRect(block).top() / pageHeight); };
    for (int i = 1; i <= 81; ++i) {
        // Three zero-padded digits keep every heading the same length, so "Element 001" cannot
        // match the start of another heading.
        const QTextBlock heading = document->find(QStringLiteral("Element %1").arg(i, 3, 10, QLatin1Char('0'))).block();
        ASSERT_TRUE(heading.isValid()) << i;
        if (i == 20 || i == 81)
            continue;
        // The element's first table follows the last table of the element before; for element 21
        // that is element 19's last, through element 20's copied entry.
        const int first = i == 1 ? 0 : lastTable[i - 2] + 1;
        EXPECT_EQ(pageOf(heading), pageOf(document->find(QStringLiteral("Result:"), tables[first]->firstPosition()).block())) << i;
        // Standing at the top of its page already, an element is not moved on.
        if (i == 1) {
            EXPECT_EQ(pageOf(heading), 0);
        }
        // The long results of elements 1 and 50 cannot end on the page where they start, so only
        // their first table is checked.
        if (i != 1 && i != 50) {
            // Every cell of the result on that page, its framed values too, which the
            // layout would move on alone.
            EXPECT_EQ(pageOf(heading), static_cast<int>((layout->frameBoundingRect(tables[lastTable[i - 1]]).bottom() - 1) / pageHeight)) << i;
        }
    }
}

TEST(Report, APdfOfALongTextTakesTimeInProportionToItsLengthAndKeepsAllOfIt)
{
    // A text eight times as long costs about eight times the work, not sixty-four:
    // a name with blanks, without any place to break a line, and as one letter of
    // accents, and a reading's description in its narrow column.
    for (const char* shape : {"with blanks", "without blanks", "accents", "description"}) {
        SCOPED_TRACE(shape);
        // "description" puts the long text in a result's caption column; the other shapes put it
        // in the heading and in a limits table's Standard column.
        const bool description = shape == std::string_view("description");
        const bool blanks = description || shape == std::string_view("with blanks");
        auto nameOf = [&](int length) {
            // One base letter followed by combining acute accents makes a single grapheme with no
            // break point anywhere.
            if (shape == std::string_view("accents"))
                return QStringLiteral("e") + QString(length - 1, QChar(0x0301));
            QString name;
            // Counts upward digit by digit; with blanks, a space follows every eighth number,
            // giving break points for wrapping.
            for (int i = 0; name.size() < length; ++i)
                name += QString::number(i) + (blanks && i % 8 == 7 ? QStringLiteral(" ") : QString());
            return name.left(length);
        };
        auto reportOf = [&](const QString& name) {
            auto report = std::make_unique<Report>();
            if (description) {
                report->addHeading(QStringLiteral("1. Pacer Refractory Period"));
                report->PrintTable(kFormat, kHeader, QStringLiteral("|      %1||400.0|ms;").arg(name), 0, 0, 0);
            } else {
                report->addHeading(QStringLiteral("1. ") + name);
                report->PrintTable(kLimitFormat, kLimitHeader, QStringLiteral("|      Energy|%1|115.0|85.0|J;").arg(name), 0, 0, 0);
            }
            return report;
        };
        auto cpuSeconds = [&](int length) {
            const auto report = reportOf(nameOf(length));
            QTemporaryDir dir;
            const std::clock_t start = std::clock();
            EXPECT_TRUE(report->writePdf(dir.filePath(QStringLiteral("long.pdf"))));
            // Uses processor time rather than wall time, so waiting on the disk does not count.
            return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        };
        // The first run loads fonts and fills caches so they do not inflate the shorter measured
        // run.
        cpuSeconds(1000); // fonts loaded
        const double shorter = cpuSeconds(8 * 1024);
        const double longer = cpuSeconds(64 * 1024);
        // Eight times the text should take about eight times as long if linear, and about 64 times
        // if quadratic; the bound of 16 leaves room for noise.
        EXPECT_LT(longer, 16 * shorter) << shorter << " s, then " << longer << " s";

        // Every character is laid out, in the heading and in the cell's column.
        const QString name = nameOf(8 * 1024);
        QBuffer pdf;
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        QPdfWriter writer(&pdf);
        const auto document = reportOf(name)->printedDocument(writer);
        const QTextTable* table = tablesOf(*document).constFirst();
        auto textBetween = [&](int from, int to) {
            QTextCursor cursor(document.get());
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            // selectedText marks block boundaries with U+2029, which would otherwise break the
            // comparison with the name.
            return cursor.selectedText().remove(QChar(QChar::ParagraphSeparator));
        };
        if (!description) {
            EXPECT_EQ(textBetween(0, table->firstPosition() - 1), QStringLiteral("1. ") + name);
        }
        // The description's row stands under the heading and the captions, after its indent.
        const int column = description ? 1 : 2;
        QString text;
        // The description's text starts in row 2 and the other shapes' text in row 1, and it
        // continues row by row to the table's end.
        for (int r = description ? 2 : 1; r < table->rows(); ++r)
            text += textBetween(table->cellAt(r, column).firstPosition(), table->cellAt(r, column).lastPosition());
        // The description keeps its six leading blanks, which are cut off before comparing.
        EXPECT_EQ(description ? text.mid(6) : text, name);
        EXPECT_GT(table->rows(), 3) << "the text goes on in rows below its own";
        // Drawn once: a heading drawn again on every page of a table costs the
        // drawing of each page a pass over all of them.
        EXPECT_EQ(table->format().headerRowCount(), 0);
        // 8192 characters over fewer than 16 rows averages more than 500 characters a row.
        EXPECT_LT(table->rows(), name.size() / 500) << "in pieces of hundreds of characters";
    }
}

TEST(Report, ADocumentLaidOutPastTheRangeOfItsPositionsIsKnown)
{
    // Spacing of ten million pixels stands in for thousands of pages of text.
    for (const int paragraphs : {3, 4}) {
        QTextDocument document;
        document.setPageSize(QSizeF(1000, 1000));
        QTextCursor cursor(&document);
        QTextBlockFormat spaced;
        // Each paragraph adds ten million pixels of height without adding pages of text to lay
        // out.
        spaced.setTopMargin(10'000'000);
        for (int i = 0; i < paragraphs; ++i) {
            cursor.insertBlock(spaced);
            cursor.insertText(QStringLiteral("text"));
        }
        cursor.insertTable(2, 2);
        // Three spaced paragraphs are expected to stay in range and four to go past it.
        EXPECT_EQ(laidOutInRange(document), paragraphs == 3) << paragraphs;
    }
}

TEST(Report, ZeroAndNegativeWidthsAreLeftToTheLayout)
{
    // The widths -2, 0, a value beyond 32 bits, and -2 again are all dropped; each cell is still
    // emitted, only without a width attribute.
    const QString html = reportTableHtml(QStringLiteral("<+560|<2240|>+-2|>+0|^+-1000000000000|<+!-2|<+560;"), kHeader, kRows, 3350);
    EXPECT_EQ(html.count(QStringLiteral("<td")), 21);
    // No negative width reaches the HTML.
    EXPECT_FALSE(html.contains(QStringLiteral("width=\"-")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\" style=\"border: 1px solid #000000; white-space: nowrap\">7</td>")));
    // A format with only non-positive widths and a table width of 0 still places the cells.
    EXPECT_TRUE(reportTableHtml(QStringLiteral("<-5|>0;"), {}, QStringLiteral("|a|b;"), 0).contains(QStringLiteral(">a</td>")));
    // Empty format, header and rows with a negative width still give a closed table.
    EXPECT_TRUE(reportTableHtml({}, {}, {}, -1).contains(QStringLiteral("</table>")));
}

TEST(Report, CellMarkupIsReadNotShown)
{
    // A single blank after a control word ends it and is consumed, so "\\i0  plain" leaves one
    // space before "plain"; \\i0 closes the italic.
    EXPECT_EQ(reportCellHtml(QStringLiteral("{\\b bold} and {\\i it\\i0  plain}")), QStringLiteral("<b>bold</b> and <i>it</i> plain"));
    EXPECT_EQ(reportCellHtml(QStringLiteral("{\\i\\b }")), QString()) << "an empty translated header cell";
    // Escaped braces print as braces; an unclosed group ends at the string's end, and its brace is
    // not printed.
    EXPECT_EQ(reportCellHtml(QStringLiteral("a \\{b\\} {unclosed")), QStringLiteral("a {b} unclosed"));
}

TEST(Report, WritesAPdfOfItsTables)
{
    QTemporaryDir dir;
    Report report;
    report.PrintTable(kFormat, kHeader, kRows, 0, 0, 0);
    // A table whose columns are only negative or zero width must not stop the PDF from being
    // written.
    report.PrintTable(QStringLiteral("<+-5|>0;"), kHeader, kRows, 0, 0, 0);
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(report.writePdf(file));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_GT(pdf.size(), 500);
    QString error;
    // A missing parent folder fails the write, and the error text names the full path.
    EXPECT_FALSE(report.writePdf(dir.filePath(QStringLiteral("missing/folder/report.pdf")), &error));
    EXPECT_TRUE(error.contains(dir.filePath(QStringLiteral("missing/folder/report.pdf")))) << error.toStdString();
}

TEST(Report, TheTitleAndEachHeadingStandBeforeTheTablesPrintedAfterThem)
{
    Report report;
    // The title is escaped as HTML both in the page's title and in its h1; the subtitle follows as
    // a paragraph.
    report.setTitle(QStringLiteral("Test report: a&b.xml"), QStringLiteral("Printed 2026-01-02 03:04"));
    report.addHeading(QStringLiteral("1. First"));
    report.PrintTable(kFormat, kHeader, QStringLiteral("|      Charge Time||7|s;"), 0, 0, 0);
    report.addHeading(QStringLiteral("2. Second <none>"));
    report.addHeading(QStringLiteral("3. Third"));
    report.PrintTable(kFormat, kHeader, QStringLiteral("|      Energy|200|198.5|J;"), 0, 0, 0);
    report.addHeading(QStringLiteral("4. Last"));
    const QString html = report.html();

    EXPECT_TRUE(html.contains(QStringLiteral("<title>Test report: a&amp;b.xml</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Test report: a&amp;b.xml</h1>\n<p>Printed 2026-01-02 03:04</p>")));
    const QList<qsizetype> order{html.indexOf(QStringLiteral("<h1>")), html.indexOf(QStringLiteral("<h2>1. First</h2>")),
        html.indexOf(QStringLiteral(">7</td>")), html.indexOf(QStringLiteral("<h2>2. Second &lt;none&gt;</h2>")),
        html.indexOf(QStringLiteral("<h2>3. Third</h2>")), html.indexOf(QStringLiteral(">198.5</td>")), html.indexOf(QStringLiteral("<h2>4. Last</h2>"))};
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_GE(order[i], 0) << i;
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << i;
        }
    }
    // Clearing drops headings along with tables, so a later report starts empty.
    report.clear();
    EXPECT_FALSE(report.html().contains(QStringLiteral("<h2>"))) << "the headings go with the tables they stand before";

    // A result's status in the colour of its look, and printed in grey still read
    // apart: a mark of its own and a weight or slant of its own.
    const struct {
        ResultLook look;
        const char* status;
    } statuses[] = {{ResultLook::Passed, "passed"}, {ResultLook::Failed, "failed"}, {ResultLook::NotJudged, "not judged (no standard judged it)"}};
    for (const auto& s : statuses) {
        // The heading is built from a prefix, a status shown in its look's colour, and a suffix.
        report.addHeading(QStringLiteral("Pacer Parameters: "), QLatin1String(s.status), s.look, QStringLiteral(" (result not read from the file)"));
        report.PrintTable(kFormat, kHeader, QStringLiteral("|      Charge Time||7|s;"), 0, 0, 0);
    }
    QBuffer pdf;
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    QPdfWriter writer(&pdf);
    const auto printed = report.printedDocument(writer);
    QSet<QString> marks, styles;
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.status);
        // Finds the first occurrence in the whole printed document; each status string appears in
        // only one heading.
        const QTextCursor found = printed->find(QLatin1String(s.status));
        ASSERT_FALSE(found.isNull());
        const QTextCharFormat format = found.charFormat();
        EXPECT_EQ(format.background().color(), lookColour(s.look));
        // Takes the two characters after ": " in the heading's block: the status's own mark, which
        // must differ for all three looks.
        marks.insert(found.block().text().section(QStringLiteral(": "), 1).left(2));
        // Weight and slant together must also differ for each look, so the statuses stay distinct
        // without colour.
        styles.insert(QStringLiteral("%1 %2").arg(format.fontWeight()).arg(format.fontItalic()));
        EXPECT_TRUE(found.block().text().endsWith(QStringLiteral(" (result not read from the file)")));
    }
    // Three distinct marks and three distinct styles for the three looks.
    EXPECT_EQ(marks.size(), 3) << marks.values().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(styles.size(), 3) << styles.values().join(QLatin1Char('|')).toStdString();
}

TEST(Report, WritesItsHtmlOrSaysWhichFileItCannotWrite)
{
    QTemporaryDir dir;
    Report report;
    report.setTitle(QStringLiteral("Test report: s.xml"));
    report.PrintTable(kFormat, kHeader, kRows, 0, 0, 0);
    const QString file = dir.filePath(QStringLiteral("report.html"));
    QString error;
    ASSERT_TRUE(report.writeHtml(file, &error)) << error.toStdString();
    QFile html(file);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    // The file holds html() encoded as UTF-8, byte for byte.
    EXPECT_EQ(QString::fromUtf8(html.readAll()), report.html());

    const QString unwritable = dir.filePath(QStringLiteral("missing/report.html"));
    EXPECT_FALSE(report.writeHtml(unwritable, &error));
    // The message starts with the path, followed by a reason.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write the report %1: ").arg(unwritable))) << error.toStdString();
}

namespace {

using ReportWriter = std::function<bool(const Report&, const QString&, QString*)>;
// Pairs each output name with its writer so the failure tests run once for HTML and once for PDF.
const struct {
    const char* name;
    ReportWriter write;
} kWriters[] = {
    {"report.html", [](const Report& r, const QString& f, QString* e) { return r.writeHtml(f, e); }},
    {"report.pdf", [](const Report& r, const QString& f, QString* e) { return r.writePdf(f, e); }},
};

} // namespace

TEST(Report, AWriteThatComesBackShortFailsNamingTheReasonAndKeepsTheEarlierReport)
{
    Report report;
    // Two hundred tables make each output larger than the 4096-byte limit below.
    for (int i = 0; i < 200; ++i)
        report.PrintTable(kFormat, kHeader, kRows, 0, 0, 0);
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(writer.name));
        // An existing report at the target must survive a write that fails.
        ASSERT_TRUE(writeFile(file, "the earlier report"));
        QString error;
        bool written = true;
        // The writer runs under a 4096-byte file size limit, so its output stops short.
        withFileSizeLimit(4096, [&] { written = writer.write(report, file, &error); });
        EXPECT_FALSE(written);
        // The message names the file, then the system's text for EFBIG, then further detail.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write the report %1: %2. ").arg(file, QString::fromLocal8Bit(std::strerror(EFBIG)))))
            << error.toStdString();
        // The earlier content is kept, so the new report is not written over the target directly.
        EXPECT_EQ(fileContent(file), QByteArray("the earlier report"));
        // Only the target is left in the folder: the partial output is removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(writer.name)}) << "no part-written file is left";
    }
}

TEST(Report, ReplacesNoNamedPipeOrFolderWithAReport)
{
    Report report;
    report.PrintTable(kFormat, kHeader, kRows, 0, 0, 0);
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.html"));
    // ScopedFifo makes a named pipe at the path; made() reports whether that worked.
    ScopedFifo fifo(pipe);
    ASSERT_TRUE(fifo.made());
    const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        for (const auto& [file, kind] : {std::pair{pipe, "a named pipe"}, std::pair{folder, "a folder"}}) {
            QString error;
            // Both writers refuse a path that is not a regular file, with no write attempted into
            // it.
            EXPECT_FALSE(writer.write(report, file, &error));
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write the report %1: it is %2, not a regular file. ").arg(file, QLatin1String(kind))))
                << error.toStdString();
        }
    }
    // The pipe and the folder are still there and unchanged in kind.
    EXPECT_TRUE(isFifo(pipe));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(ServiceRecord, SavesAndLoadsItsCodesAndValues)
{
    auto filter = std::make_shared<TestFilter>();
    // The flag marks the filter as one whose service record is filled.
    filter->SetFlags(ITestFilter::ServiceRecordFlag);
    auto record = ComponentRuntime::instance().createAs<IServiceRecord>(QLatin1String(hostclass::ServiceRecord));
    ASSERT_TRUE(record);
    // Codes "F" and values "/5.2/7.0" are what the reload below must return.
    record->Fill(filter, QStringLiteral("F"), QStringLiteral("/5.2/7.0"));
    auto doc = std::make_shared<XmlDocument>();
    auto saved = record->Save(doc);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->TagName(), QStringLiteral("ServiceRecord"));

    ServiceRecord loaded;
    // A null second argument is accepted when loading.
    loaded.Load(saved, nullptr);
    EXPECT_EQ(loaded.Codes(), QStringLiteral("F"));
    EXPECT_EQ(loaded.Values(), QStringLiteral("/5.2/7.0"));
    // An element tagged other than ServiceRecord is rejected with PluginError rather than being
    // read.
    EXPECT_THROW(loaded.Load(doc->CreateElement(QStringLiteral("Status")), nullptr), PluginError);
}

TEST(TestGuideServices, SettingsRoundTripAndAbortIsAskedAsYesNo)
{
    TestGuideConfig config;
    config.SetShowPictures(false);
    config.SetConfirmNext(true);
    auto doc = std::make_shared<XmlDocument>();
    auto saved = config.Save(doc);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->TagName(), QStringLiteral("TestGuideSettings"));
    // The clone is taken before ConfirmNext is switched off, so it must keep true.
    auto copy = config.Clone();
    config.SetConfirmNext(false);
    EXPECT_TRUE(copy->ConfirmNext()) << "a clone is independent";
    TestGuideConfig loaded;
    loaded.Load(saved, nullptr);
    EXPECT_FALSE(loaded.ShowPictures());
    EXPECT_TRUE(loaded.ConfirmNext());

    int flags = 0;
    // Replaces the message box with a handler that records the request's flags and answers No; the
    // previous handler is kept for restoring.
    auto previous = setMessageBoxHandler([&](const MessageBoxRequest& r) {
        flags = r.flags;
        return mb::No;
    });
    TestGuideHelper helper;
    EXPECT_FALSE(helper.ConfirmAbort());
    // The low four bits of the flags carry the button set, which must be Yes/No.
    EXPECT_EQ(flags & 0x0F, mb::YesNo);
    setMessageBoxHandler([](const MessageBoxRequest&) { return mb::Yes; });
    EXPECT_TRUE(helper.ConfirmAbort());
    // Restores the earlier handler so later tests see the usual message box.
    setMessageBoxHandler(previous);

    auto element = std::make_shared<TestElementBase>();
    element->Info()->SetName(QStringLiteral("Charge time"));
    EXPECT_EQ(helper.Caption(element), QStringLiteral("Charge time"));
    // A null element gives an empty caption.
    EXPECT_EQ(helper.Caption(nullptr), QString());
}
