/*
 * Checks how a result prints its table into a recording host::Report: the order of calls it makes,
 * the column format derived from the writer's table width, the text of each row, and the output
 * under a failed-only flag, a Flags read that raises an error, an uninitialised result and a null
 * writer. The two helpers build a writer of a given width and flags, and a pacer result judged
 * against one standard. Each test then inspects the calls and tables the writer recorded.
 */
#include <gtest/gtest.h>

#include "ResultTestSupport.h"
#include "results/CResultPacer.h"
#include "results/CResultSingleReading.h"

using namespace kelto;
using namespace kelto::resulttest;

namespace {

// Every printed table must carry this header row: four translated titles in italic bold, cells
// separated by bars and the row ended by a semicolon.
const QString kHeader = QStringLiteral("|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b Value}|{\\i\\b Unit};");

// Width and flags are the two values a result reads from the writer before it lays out its table.
Ptr<host::Report> reportOfWidth(std::int32_t width, std::int32_t flags = 0)
{
    auto report = std::make_shared<host::Report>();
    report->setTableWidth(width);
    report->setFlags(flags);
    return report;
}

// A pacer result with its rate failed and the other three passed.
Ptr<CResultPacerParameter> pacerWithFailedRate()
{
    auto result = std::make_shared<CResultPacerParameter>();
    result->Initialize(std::make_shared<CConfigPacerParameter>());
    result->StoreResult({QStringLiteral("72"), QStringLiteral("49.5"), QStringLiteral("20"), QStringLiteral("1200")});
    // Standard "A" gives a PACR limit of 65 and nothing else, so the rate reading of 72 is the
    // only value that goes past a limit.
    auto owner = OwnerElement::make({makeStandard(QStringLiteral("A"), {{QStringLiteral("PACR"), 65.0f}})});
    result->UpdateStatus(owner, selection({QStringLiteral("A")}));
    return result;
}

} // namespace

TEST(ResultReport, printsHeaderAndOneRowPerMeasurementAfterTheTableSettings)
{
    CResultVFIBEnergy result;
    auto config = std::make_shared<CConfigVFIBEnergy>();
    config->SetPresetEnergy(200);
    result.Initialize(config);
    result.StoreResult(QStringLiteral("198.44"));
    auto report = reportOfWidth(7360);
    result.PrintReport(report, nullptr);

    // The four header titles are translated before Width and Flags are read, and the three table
    // settings come after the row's translation, just before PrintTable.
    EXPECT_EQ(report->callNames(), (QStringList{"Translate", "Translate", "Translate", "Translate", "Width", "Flags", "Translate",
                                       "TableSettingA", "TableSettingB", "TableSettingC", "PrintTable"}));
    ASSERT_EQ(report->tables().size(), 1);
    // At a width of 7360, the three fixed columns take 560 + 2240 + 560 = 3360, which leaves 4000
    // to split into four columns of 1000.
    EXPECT_EQ(report->tables()[0].format, QStringLiteral("<+560|<2240|>+1000|>+1000|^+1000|<+!1000|<+560;"));
    EXPECT_EQ(report->tables()[0].header, kHeader);
    // Both the preset of 200 and the reading of 198.44 print with one decimal.
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Energy|200.0|198.4|J;"));

    const auto& calls = report->calls();
    EXPECT_EQ(calls[0].args[1], Variant("312::Result:"));
    EXPECT_EQ(calls[1].args[1], Variant("20136::Preset Value"));
    EXPECT_EQ(calls[2].args[1], Variant("231::Value"));
    EXPECT_EQ(calls[3].args[1], Variant("234::Unit"));
    EXPECT_EQ(calls[0].args[0], Variant("TarvoX"));
    EXPECT_EQ(calls[4].args[0], Variant(std::int32_t(10)));
    // The Variant types are compared as well as the values, so TableSettingB must receive a 16-bit
    // integer, not a 32-bit one.
    EXPECT_EQ(calls[7].args[0], Variant(std::int32_t(7)));
    EXPECT_EQ(calls[8].args[0], Variant(std::int16_t(0)));
    EXPECT_EQ(calls[9].args[0], Variant(std::int32_t(1)));
    EXPECT_EQ(calls[10].args.mid(3), (VariantArray{std::int32_t(0), std::int32_t(0), std::int32_t(0)}));
}

TEST(ResultReport, sharedColumnWidthTruncatesTowardZero)
{
    const struct {
        std::int32_t reportWidth;
        const char* w;
    } cases[] = {{3357, "0"}, {3360, "0"}, {3363, "0"}, {3356, "-1"}, {3370, "2"}, {3350, "-2"}, {3364, "1"}, {9638, "1569"}};
    for (const auto& c : cases) {
        auto result = std::make_shared<CResultChargeTime>();
        result->Initialize(nullptr);
        auto report = reportOfWidth(c.reportWidth);
        result->PrintReport(report, nullptr);
        ASSERT_EQ(report->tables().size(), 1);
        const QString w = QString::fromLatin1(c.w);
        EXPECT_EQ(report->tables()[0].format,
            QStringLiteral("<+560|<2240|>+%1|>+%1|^+%1|<+!%1|<+560;").arg(w))
            << c.reportWidth;
    }
}

TEST(ResultReport, chargeTimeRowShowsTheLeadingNumberInItsFormatAndEmptyCellsForWhatIsMissing)
{
    auto result = std::make_shared<CResultChargeTime>();
    result->Initialize(nullptr);
    auto report = reportOfWidth(7360);
    result->PrintReport(report, nullptr);
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Charge Time|||s;")) << "a measurement without value prints its row";

    // A reading of 5.6 prints as 6, with no decimals, and its preset cell stays empty.
    result->StoreResult(QStringLiteral("5.6"));
    report->clear();
    result->PrintReport(report, nullptr);
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Charge Time||6|s;"));
}

TEST(ResultReport, rowsFollowOneAnotherInListOrder)
{
    auto result = pacerWithFailedRate();
    auto report = reportOfWidth(7360);
    result->PrintReport(report, nullptr);
    ASSERT_EQ(report->tables().size(), 1);
    // The rows follow the order in which the readings were stored. Pulse Width and Pulse Voltage
    // have no preset cell, and 1200 prints with a space as its group separator.
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Rate|60|72|ppm;|      Pulse Current|50.0|49.5|mA;"
                                                       "|      Pulse Width||20.0|ms;|      Pulse Voltage||1 200.0|mV;"));
}

TEST(ResultReport, failedOnlyReportsPrintJustTheFailedRows)
{
    auto result = pacerWithFailedRate();
    auto report = reportOfWidth(7360, reportflag::FailedItemsOnly);
    result->PrintReport(report, nullptr);
    ASSERT_EQ(report->tables().size(), 1);
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Rate|60|72|ppm;"));
    EXPECT_EQ(report->tables()[0].header, kHeader);

    auto passed = std::make_shared<CResultChargeTime>();
    passed->Initialize(nullptr);
    passed->StoreResult(QStringLiteral("3"));
    // With no standard selected, nothing fails, so there is no row to print; the writer then gets
    // neither the table settings nor a table.
    passed->UpdateStatus(OwnerElement::make(), selection({}));
    report->clear();
    passed->PrintReport(report, nullptr);
    EXPECT_TRUE(report->tables().isEmpty());
    EXPECT_FALSE(report->callNames().contains(QStringLiteral("TableSettingA")));
}

TEST(ResultReport, aReportWhoseFlagsCannotBeReadPrintsNoTable)
{
    class FlagsFail : public host::Report {
    public:
        // PrintReport has to absorb this error, because an error escaping from it would fail the
        // test.
        std::int32_t Flags() override { raiseError(hresult(0x80004005), QStringLiteral("Report")); }
    };
    auto result = pacerWithFailedRate();
    auto report = std::make_shared<FlagsFail>();
    result->PrintReport(report, nullptr);
    EXPECT_TRUE(report->tables().isEmpty()) << "the failed rate is left out as well";
    EXPECT_FALSE(report->callNames().contains(QStringLiteral("PrintTable")));
}

TEST(ResultReport, aResultWithoutMeasurementsAsksForHeaderAndWidthOnly)
{
    CResultChargeTime result; // not initialised
    auto report = reportOfWidth(7360);
    result.PrintReport(report, nullptr);
    // Without measurements, nothing is asked of the writer after Width, and Flags is never read.
    EXPECT_EQ(report->callNames(), (QStringList{"Translate", "Translate", "Translate", "Translate", "Width"}));
    EXPECT_TRUE(report->tables().isEmpty());

    result.PrintReport(nullptr, nullptr); // no report writer: nothing to do, no failure
}
