/*
 * Unit tests for CMeasurement, a reading with a key, a description, a unit, a value type, a format
 * and a status. A local helper builds ready measurements, FailingReport makes report flags or
 * translations raise errors on demand, and childNames lists the child tags of a saved element. The
 * tests cover result and display text, report rows under report flags and failures, limit lookup
 * and validation against standards built by makeStandard, and saving and loading the "Measurement"
 * XML element. The XML tests clear the shared host log first so that each one counts only the
 * errors it caused.
 */
#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

#include "LimitTestDoubles.h"
#include "host/BasicServices.h"
#include "host/HostLog.h"
#include "host/Report.h"
#include "host/XmlDocument.h"

using namespace kelto;
using namespace kelto::testing;

namespace {

// NaN marks an unset limit side in makeStandard's entries; the validation tests show that such a
// side limits nothing.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Initialize sets key, description, unit and type before the format and value are applied; the
// defaults make a number in J with one decimal, so 196.4 prints as "196.4".
Ptr<CMeasurement> measurement(const QString& key, const Variant& value, const QString& format = QStringLiteral("0.0"),
    const QString& unit = QStringLiteral("J"), std::int32_t type = evtNumber)
{
    auto m = std::make_shared<CMeasurement>();
    // Every measurement built here has the raw description "20120::Energy"; the XML tests expect
    // Description() to give "Energy" from it and expect a load without a Description child to keep
    // it.
    m->Initialize(key, QStringLiteral("20120::Energy"), unit, type);
    m->SetValueFormat(format);
    m->SetValue(value);
    return m;
}

// A report writer whose flags or translations cannot be had.
class FailingReport : public host::Report {
public:
    // Both switches start off, so a FailingReport behaves as a plain host::Report until a test
    // turns one on.
    bool flagsFail = false;
    bool translateFails = false;
    std::int32_t Flags() override
    {
        // The error raised here does not leave GetReportRow; the report tests expect an empty row
        // instead.
        if (flagsFail)
            raiseError(hresult(0x80004005), QStringLiteral("Report"));
        return host::Report::Flags();
    }
    QString Translate(const QString& owner, const QString& text, const VariantArray& params) override
    {
        // A failing translation still lets the row be written, with an empty caption cell and no
        // indent.
        if (translateFails)
            raiseError(hresult(0x80004005), QStringLiteral("Report"));
        return host::Report::Translate(owner, text, params);
    }
};

// Keeps the children's document order, so tests can check both which children Save wrote and in
// what order.
QStringList childNames(const Ptr<IXmlElement>& element)
{
    QStringList names;
    const auto children = element->Children();
    for (int i = 0; i < children->Count(); ++i)
        names << children->Item(i)->TagName();
    return names;
}

} // namespace

// ---- values, display and report rows -------------------------------------------

TEST(CMeasurementValues, freshMeasurementIsUnevaluatedAndSupportsNoLimit)
{
    // Before Initialize there is no type, so no limit side is supported; status is emsNone and
    // every text is empty.
    CMeasurement m;
    EXPECT_EQ(m.Status(), emsNone);
    EXPECT_EQ(m.Flags(), QString());
    EXPECT_EQ(m.ToolTipText(), QString());
    EXPECT_EQ(m.GetResultValue(eff::Text), Variant(QString()));
    EXPECT_FALSE(m.SupportsLimit(elvHigh));
    // The refractory type turns limit support on; only the low side is checked here.
    m.Initialize(QStringLiteral("SENS"), QString(), QString(), evtRefractory);
    EXPECT_TRUE(m.SupportsLimit(elvLow));
}

TEST(CMeasurementValues, resultTextUsesFormatUnitAndLeadingNumberOfChargeTime)
{
    // The text "12.7 s" gives its leading number, format "0" rounds it to "13", and eff::Unit
    // appends " s".
    auto chti = measurement(QStringLiteral("CHTI"), QStringLiteral("12.7 s"), QStringLiteral("0"), QStringLiteral("s"));
    EXPECT_EQ(chti->GetResultValue(eff::Text).toString(), QStringLiteral("13"));
    EXPECT_EQ(chti->GetResultValue(eff::Text | eff::Unit).toString(), QStringLiteral("13 s"));

    // A text that holds no number passes through unchanged, both as result text and as raw value.
    auto sync = measurement(QStringLiteral("SYNT"), QStringLiteral("NOSYNC"), QStringLiteral("0.0"), QStringLiteral("ms"));
    EXPECT_EQ(sync->GetResultValue(eff::Text).toString(), QStringLiteral("NOSYNC"));
    EXPECT_EQ(sync->GetResultValue(), Variant(QStringLiteral("NOSYNC")));

    // Format "# ##0.0" groups thousands with a blank, so 1234.56 gives "1 234.6"; with an empty
    // unit, eff::Unit adds no trailing blank.
    auto energy = measurement(QStringLiteral("ENGY"), 1234.56, QStringLiteral("# ##0.0"), QString());
    EXPECT_EQ(energy->GetResultValue(eff::Text | eff::Unit).toString(), QStringLiteral("1 234.6")); // no blank for no unit
}

TEST(CMeasurementValues, displayValueOfVerdictIsEmptyUntilJudged)
{
    // With no value, both out-parameters are overwritten: the "old" text becomes empty and the -1
    // status becomes emsNone.
    auto verdict = measurement(QStringLiteral("NSW"), Variant(), QString(), QString(), evtBoolean);
    QString text = QStringLiteral("old");
    std::int32_t status = -1;
    verdict->GetDisplayValue(text, status);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(status, emsNone);

    // Once a value is set, a boolean shows as "True" or "False", and the display status follows
    // SetStatus.
    verdict->SetValue(true);
    verdict->SetStatus(emsPassed);
    verdict->GetDisplayValue(text, status);
    EXPECT_EQ(text, QStringLiteral("True"));
    EXPECT_EQ(status, emsPassed);
    verdict->SetValue(false);
    verdict->GetDisplayValue(text, status);
    EXPECT_EQ(text, QStringLiteral("False"));

    // Display text is the plain number, so 5000.4 shows as "5000.4", while the formatted result
    // text groups it as "5 000.4".
    auto number = measurement(QStringLiteral("ENGY"), 196.5);
    number->GetDisplayValue(text, status);
    EXPECT_EQ(text, QStringLiteral("196.5"));
    // The service record stores the plain number; shown, it takes its blank.
    number->SetValue(5000.4);
    number->GetDisplayValue(text, status);
    EXPECT_EQ(text, QStringLiteral("5000.4"));
    EXPECT_EQ(number->GetResultValue(eff::Text).toString(), QStringLiteral("5 000.4"));
}

TEST(CMeasurementReport, rowHoldsIndentedCaptionPresetValueAndUnit)
{
    auto report = std::make_shared<host::Report>();
    auto energy = measurement(QStringLiteral("ENGY"), 196.4);
    energy->SetPresetValue(200);
    // The row is "|", the caption indented by six blanks, then the preset, value and unit cells
    // separated by "|", ending in ";"; the preset 200 takes the value format and prints "200.0".
    EXPECT_EQ(energy->GetReportRow(report), QStringLiteral("|      Energy|200.0|196.4|J;"));

    auto charge = std::make_shared<CMeasurement>();
    charge->Initialize(QStringLiteral("CHTI"), QStringLiteral("Charge Time"), QStringLiteral("s"), evtNumber);
    charge->SetValueFormat(QStringLiteral("0"));
    charge->SetValue(7.3);
    // Without a preset the cell stays empty; format "0" rounds 7.3 to "7".
    EXPECT_EQ(charge->GetReportRow(report), QStringLiteral("|      Charge Time||7|s;"));
}

TEST(CMeasurementReport, failedItemsOnlyLeavesOutAllButFailedRows)
{
    auto report = std::make_shared<host::Report>();
    // Under FailedItemsOnly the row is empty while the status is emsNone or emsPassed, and it is
    // written only once the status is emsFailed.
    report->setFlags(reportflag::FailedItemsOnly);
    auto energy = measurement(QStringLiteral("ENGY"), 196.4);
    EXPECT_EQ(energy->GetReportRow(report), QString());
    energy->SetStatus(emsPassed);
    EXPECT_EQ(energy->GetReportRow(report), QString());
    energy->SetStatus(emsFailed);
    EXPECT_EQ(energy->GetReportRow(report), QStringLiteral("|      Energy||196.4|J;"));
}

TEST(CMeasurementReport, flagsThatCannotBeReadGiveNoRowAndAFailedCaptionAnEmptyCell)
{
    auto energy = measurement(QStringLiteral("ENGY"), 196.4);
    energy->SetPresetValue(200);
    auto report = std::make_shared<FailingReport>();
    report->flagsFail = true;
    // When the flags cannot be read, there is no row for either status, just as with a null
    // report.
    for (std::int32_t status : {emsPassed, emsFailed}) {
        energy->SetStatus(status);
        EXPECT_EQ(energy->GetReportRow(report), QString()) << status;
    }
    EXPECT_EQ(energy->GetReportRow(nullptr), QString()) << "no report, no row";

    report->flagsFail = false;
    report->translateFails = true;
    // Only the caption and its indent go; the preset, value and unit cells stay.
    EXPECT_EQ(energy->GetReportRow(report), QStringLiteral("||200.0|196.4|J;")) << "no caption, and no indent either";
}

// ---- limit values and validation -------------------------------------------------

TEST(CMeasurementLimits, strictestLimitOfTheKeyIsTakenAndTheFirstStaysOnEqualValues)
{
    auto standard = makeStandard(QStringLiteral("A"), QStringLiteral("A 1"), {});
    // The unit passed here only tells the limits apart; the text results use the measurement's
    // unit, J.
    auto add = [&](float high, float low, const QString& unit) {
        auto limit = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::Limit));
        limit->Initialize(QStringLiteral("ENGY"), unit, QString(), QString());
        limit->SetValue(elvHigh, high);
        limit->SetValue(elvLow, low);
        return limit;
    };
    // The host's standard keeps both limits of one key.
    auto two = makeStandard(QStringLiteral("B"), QStringLiteral("B 1"), {});
    two->AddLimit(add(15, 5, QStringLiteral("first")));
    two->AddLimit(add(10, 8, QStringLiteral("second")));
    // The key "ENGY4" is judged by the limits of "ENGY"; of the two, the narrower gives high 10
    // and low 8.
    auto m = measurement(QStringLiteral("ENGY4"), 12.0);
    EXPECT_EQ(m->GetLimitValue(two, elvHigh), Variant(10.0f));
    EXPECT_EQ(m->GetLimitValue(two, elvLow), Variant(8.0f));

    auto equal = makeStandard(QStringLiteral("C"), QStringLiteral("C 1"), {});
    equal->AddLimit(add(10, 5, QStringLiteral("V")));
    equal->AddLimit(add(10, 5, QStringLiteral("W")));
    // Re-initializing gives the plain key; both limits give 10, and the unit shown is the
    // measurement's J, not V or W.
    m->Initialize(QStringLiteral("ENGY"), QString(), QStringLiteral("J"), evtNumber);
    EXPECT_EQ(m->GetLimitValue(equal, elvHigh, eff::Text | eff::Unit).toString(), QStringLiteral("10.0 J"));

    // A standard with no limit for the key gives an empty Variant, not zero.
    EXPECT_TRUE(m->GetLimitValue(standard, elvHigh).isEmpty()); // no limit of the key
}

TEST(CMeasurementLimits, percentUnitFollowsTheLimitsFormulaOnBothSides)
{
    auto limit = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::RelativeLimit));
    // The percentage formula is set on the high side only, and the low formula is left empty.
    limit->Initialize(QStringLiteral("ENGY"), QStringLiteral("J"), QStringLiteral("X+(X*Y%)"), QString());
    limit->SetValue(elvHigh, 15);
    limit->SetValue(elvLow, -15);
    auto standard = makeStandard(QStringLiteral("A"), QStringLiteral("A 1"), {});
    standard->AddLimit(limit);

    auto m = measurement(QStringLiteral("ENGY"), 196.4);
    m->SetPresetValue(200);
    // Without eff::Calculate, the stored 15 shows with "%"; with it, X is the preset 200 and Y is
    // 15, so 200 + 200·15% = 230 J.
    EXPECT_EQ(m->GetLimitValue(standard, elvHigh, eff::Text | eff::Unit).toString(), QStringLiteral("15.0 %"));
    EXPECT_EQ(m->GetLimitValue(standard, elvHigh, eff::Calculate | eff::Text | eff::Unit).toString(), QStringLiteral("230.0 J"));
    // The low side holds a percentage too, though the formula was set on the high side.
    EXPECT_EQ(m->GetLimitValue(standard, elvLow, eff::Text | eff::Unit).toString(), QStringLiteral("-15.0 %"));
    // On the low side, 200 + 200·(−15%) = 170 J.
    EXPECT_EQ(m->GetLimitValue(standard, elvLow, eff::Calculate | eff::Text | eff::Unit).toString(), QStringLiteral("170.0 J"));
    EXPECT_EQ(m->GetLimitValue(standard, elvHigh, eff::Calculate), Variant(230.0f));
    // A limit the format would round keeps its decimals: 15 % of 70.5 J is 81.075 J.
    m->SetPresetValue(70.5);
    // 70.5 + 70.5·15% = 81.075; the text keeps all three decimals, although format "0.0" would
    // show 81.1.
    EXPECT_EQ(m->GetLimitValue(standard, elvHigh, eff::Calculate | eff::Text | eff::Unit).toString(), QStringLiteral("81.075 J"));

    // A side with a plain formula of its own holds a value in the measurement's unit,
    // whatever the other side holds.
    for (int plain : {elvHigh, elvLow}) {
        SCOPED_TRACE(plain);
        auto mixed = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::RelativeLimit));
        mixed->Initialize(QStringLiteral("ENGY"), QStringLiteral("J"), plain == elvHigh ? QStringLiteral("Y") : QStringLiteral("X+(X*Y%)"),
            plain == elvLow ? QStringLiteral("Y") : QStringLiteral("X+(X*Y%)"));
        mixed->SetValue(elvHigh, 15);
        mixed->SetValue(elvLow, -15);
        auto own = makeStandard(QStringLiteral("B"), QStringLiteral("B 1"), {});
        own->AddLimit(mixed);
        // section(' ', 1) takes the unit that follows the number's blank; the side with formula
        // "Y" shows J, and the other side shows %.
        EXPECT_EQ(m->GetLimitValue(own, plain, eff::Text | eff::Unit).toString().section(QLatin1Char(' '), 1), QStringLiteral("J"));
        EXPECT_EQ(m->GetLimitValue(own, 1 - plain, eff::Text | eff::Unit).toString().section(QLatin1Char(' '), 1), QStringLiteral("%"));
    }
}

TEST(CMeasurementLimits, validationPassesBoundsAndFailsBeyondThem)
{
    // The CHTI limit has high 10 and low 2; both bounds pass (they are inclusive), and a pass
    // returns 0, not emsPassed.
    auto standard = makeStandard(QStringLiteral("A"), QStringLiteral("A 1"), {{QStringLiteral("CHTI"), 10.0f, 2.0f}});
    auto m = measurement(QStringLiteral("CHTI"), 10.0f);
    EXPECT_EQ(m->ValidateLimits(standard), 0);
    m->SetValue(2.0f);
    EXPECT_EQ(m->ValidateLimits(standard), 0);
    m->SetValue(10.1f);
    EXPECT_EQ(m->ValidateLimits(standard), emsFailed);
    m->SetValue(1.9f);
    EXPECT_EQ(m->ValidateLimits(standard), emsFailed);
}

TEST(CMeasurementLimits, validationJudgesNumberedKeysByTheirFirstFourCharacters)
{
    auto standard = makeStandard(QStringLiteral("A"), QStringLiteral("A 1"), {{QStringLiteral("CHTI"), 10.0f, kNone}});
    // Only the high bound 10 is set, so 12 fails, while 9 passes with no low bound to check.
    auto m = measurement(QStringLiteral("CHTI7"), 12.0);
    EXPECT_EQ(m->ValidateLimits(standard), emsFailed);
    m->SetValue(9.0);
    EXPECT_EQ(m->ValidateLimits(standard), 0);
}

TEST(CMeasurementLimits, validationFailsAReadingThatIsNoNumber)
{
    auto standard = makeStandard(QStringLiteral("A"), QStringLiteral("A 1"), {{QStringLiteral("SYNT"), 60.0f, kNone}});
    // Against a high bound of 60, the text "NOSYNC" and an empty Variant both fail, because
    // neither is a number.
    auto m = measurement(QStringLiteral("SYNT"), QStringLiteral("NOSYNC"));
    EXPECT_EQ(m->ValidateLimits(standard), emsFailed);
    m->SetValue(Variant());
    EXPECT_EQ(m->ValidateLimits(standard), emsFailed);
    // A limit without any value limits nothing.
    auto unset = makeStandard(QStringLiteral("B"), QStringLiteral("B 1"), {{QStringLiteral("SYNT"), kNone, kNone}});
    // With both sides NaN nothing is checked, so even the empty value gives 0.
    EXPECT_EQ(m->ValidateLimits(unset), 0);
}

TEST(CMeasurementLimits, missingStandardOrLimitIsNoValueNoFailureAndNoCrash)
{
    auto m = measurement(QStringLiteral("ENGY"), 500.0);
    m->SetPresetValue(200);
    // A null standard gives an empty limit in every mode, 0 from validation and 0.0 from the
    // calculated limit.
    EXPECT_TRUE(m->GetLimitValue(nullptr, elvHigh).isEmpty());
    EXPECT_TRUE(m->GetLimitValue(nullptr, elvLow, eff::Calculate | eff::Text | eff::Unit).isEmpty());
    EXPECT_EQ(m->ValidateLimits(nullptr), 0);
    EXPECT_EQ(m->CalculateLimitValue(nullptr, elvHigh), 0.0f);
    // Limits that cannot be asked judge nothing, and that is no pass.
    m->SetStatus(emsPassed);
    // UpdateStatus returns false and overrides the earlier emsPassed with emsFailed.
    EXPECT_FALSE(m->UpdateStatus(nullptr, makeCollection({})));
    EXPECT_EQ(m->Status(), emsFailed);
}

// ---- "Measurement" element ------------------------------------------------------------

class CMeasurementXml : public ::testing::Test {
protected:
    // HostLog is one instance shared by all tests; clearing it keeps each test's entry and error
    // counts its own.
    void SetUp() override { host::HostLog::instance().clear(); }
    std::shared_ptr<host::XmlDocument> doc = std::make_shared<host::XmlDocument>();
};

TEST_F(CMeasurementXml, savesKeyDescriptionValueUnitAndStatusInThisOrder)
{
    auto m = measurement(QStringLiteral("ENGY"), 196.4);
    m->SetStatus(emsFailed);
    // Save returns the element; the test checks the child order Description, Value, Unit, Status
    // exactly.
    auto element = m->Save(doc);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->TagName(), QStringLiteral("Measurement"));
    EXPECT_EQ(element->GetAttribute(QStringLiteral("Key")), QStringLiteral("ENGY"));
    EXPECT_EQ(childNames(element), (QStringList{"Description", "Value", "Unit", "Status"}));

    CMeasurement loaded;
    // Loading with a null log restores key, raw description, value, type, unit and status.
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.Key(), QStringLiteral("ENGY"));
    EXPECT_EQ(loaded.RawDescription(), QStringLiteral("20120::Energy"));
    EXPECT_EQ(loaded.Description(), QStringLiteral("Energy"));
    EXPECT_EQ(loaded.value(), Variant(196.4));
    EXPECT_EQ(loaded.ValueType(), evtNumber);
    EXPECT_EQ(loaded.Unit(), QStringLiteral("J"));
    EXPECT_EQ(loaded.Status(), emsFailed);
}

TEST_F(CMeasurementXml, leavesOutEmptyDescriptionAndUnitAndSavesNothingWithoutKey)
{
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(QStringLiteral("PLSC"), QString(), QString(), evtNumber);
    // An empty description and an empty unit write no child; a measurement without a key saves
    // nothing and returns null.
    EXPECT_EQ(childNames(m->Save(doc)), (QStringList{"Value", "Status"}));

    CMeasurement keyless;
    EXPECT_EQ(keyless.Save(doc), nullptr);
}

TEST_F(CMeasurementXml, noSyncIsStoredAsTextAndReadBackAsNumberMeasurement)
{
    auto m = measurement(QStringLiteral("SYNT"), QStringLiteral("NOSYNC"));
    auto element = m->Save(doc);
    // Saving "NOSYNC" turns the value type into evtText and writes Type "5" on the Value child;
    // loading it back gives the same text with type evtNumber.
    EXPECT_EQ(m->ValueType(), evtText);
    EXPECT_EQ(element->FindChild(QStringLiteral("Value"))->GetAttribute(QStringLiteral("Type")), QStringLiteral("5"));

    CMeasurement loaded;
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.value(), Variant(QStringLiteral("NOSYNC")));
    EXPECT_EQ(loaded.ValueType(), evtNumber);

    // Any other text would print as 0, or as nothing, beside its status: it is
    // reported and not taken. A number kept as text still reads.
    element->FindChild(QStringLiteral("Value"))->SetText(QStringLiteral("5.3"));
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.value(), Variant(QStringLiteral("5.3")));
    element->FindChild(QStringLiteral("Value"))->SetText(QStringLiteral("NaN"));
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.value(), Variant(QStringLiteral("5.3")));
    ASSERT_EQ(host::HostLog::instance().reportedErrors().size(), 1);
    EXPECT_TRUE(host::HostLog::instance().reportedErrors()[0].text.startsWith(
        QStringLiteral("The value \"NaN\" of the measurement SYNT cannot be read")));
}

TEST_F(CMeasurementXml, numbersReadBackExactlyWhateverTheLocale)
{
    const QLocale previous;
    // Saving under a locale with a decimal comma, then loading after the previous default is
    // restored, shows that the value text holds no comma and that float 196.4f and double 0.1+0.2
    // both read back exactly.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto single = measurement(QStringLiteral("ENGY"), 196.4f);
    auto dbl = measurement(QStringLiteral("PULW"), 0.1 + 0.2);
    auto e1 = single->Save(doc);
    auto e2 = dbl->Save(doc);
    QLocale::setDefault(previous);

    EXPECT_FALSE(e1->FindChild(QStringLiteral("Value"))->Text().contains(QLatin1Char(',')));
    CMeasurement l1;
    CMeasurement l2;
    l1.Load(e1, nullptr);
    l2.Load(e2, nullptr);
    EXPECT_EQ(l1.value(), Variant(196.4f));
    EXPECT_EQ(l2.value(), Variant(0.1 + 0.2));
}

TEST_F(CMeasurementXml, missingDescriptionKeepsTheCurrentOne)
{
    // The element holds only a Key, so Load leaves the description and value that were set before.
    auto element = doc->CreateElement(QStringLiteral("Measurement"));
    element->SetAttribute(QStringLiteral("Key"), QStringLiteral("PEAV"));
    auto m = measurement(QStringLiteral("PEAV"), 1.0);
    m->Load(element, nullptr);
    EXPECT_EQ(m->RawDescription(), QStringLiteral("20120::Energy"));
    EXPECT_EQ(m->value(), Variant(1.0));
}

TEST_F(CMeasurementXml, wrongTagIsRefusedAndNothingIsRead)
{
    // The tag case matters: "measurement" is refused with errBadElement before anything is read,
    // so key and unit stay ENGY and J instead of OVRC and A.
    auto element = doc->CreateElement(QStringLiteral("measurement"));
    element->SetAttribute(QStringLiteral("Key"), QStringLiteral("OVRC"));
    element->AddTextElement(QStringLiteral("Unit"), QStringLiteral("A"));
    auto m = measurement(QStringLiteral("ENGY"), 5.0);
    EXPECT_EQ(errorNumberOf([&] { m->Load(element, nullptr); }), CMeasurement::errBadElement);
    EXPECT_EQ(m->Key(), QStringLiteral("ENGY"));
    EXPECT_EQ(m->Unit(), QStringLiteral("J"));
}

TEST_F(CMeasurementXml, missingKeyIsRefusedLoggedAndChangesNothing)
{
    auto element = doc->CreateElement(QStringLiteral("Measurement"));
    element->AddTextElement(QStringLiteral("Unit"), QStringLiteral("A"));
    auto m = measurement(QStringLiteral("ENGY"), 5.0);
    auto log = std::make_shared<host::ProtocolLog>();
    // A refused load keeps the measurement unchanged and writes its message to the log.
    EXPECT_EQ(errorNumberOf([&] { m->Load(element, log); }), CMeasurement::errBadElement);
    EXPECT_EQ(m->Key(), QStringLiteral("ENGY"));
    EXPECT_EQ(m->Unit(), QStringLiteral("J"));

    QStringList kinds;
    bool messageLogged = false;
    // messageLogged is overwritten at each ProtocolMessage entry, so it holds the check of the
    // last such entry only.
    for (const auto& entry : host::HostLog::instance().entries()) {
        if (entry.kind == host::LogEntry::ProtocolMessage) {
            messageLogged = entry.text == QStringLiteral("Can not load a measurement because its key is missing")
                && entry.number == CMeasurement::errBadElement && entry.level == 2;
        }
        kinds << QString::number(entry.kind);
    }
    EXPECT_TRUE(messageLogged);
    // The log entry is opened and closed around the refusal.
    EXPECT_EQ(kinds.first(), QString::number(host::LogEntry::ProtocolBegin));
    EXPECT_EQ(kinds.last(), QString::number(host::LogEntry::ProtocolEnd));

    // A log that opens no entry (id 0) is neither written to nor closed, loaded or refused.
    struct EntrylessLog : host::ProtocolLog {
        // Begin returning 0 opens no entry; the loop expects no host log entries at all, with
        // errBadElement for the keyless element and 0 for the keyed one.
        std::int32_t Begin(const QString&, const QString&) override { return 0; }
    };
    auto keyed = doc->CreateElement(QStringLiteral("Measurement"));
    keyed->SetAttribute(QStringLiteral("Key"), QStringLiteral("OVRC"));
    for (const auto& in : {element, keyed}) {
        host::HostLog::instance().clear();
        EXPECT_EQ(errorNumberOf([&] { m->Load(in, std::make_shared<EntrylessLog>()); }), in == element ? CMeasurement::errBadElement : 0);
        for (const auto& entry : host::HostLog::instance().entries())
            ADD_FAILURE() << "logged " << entry.kind << " " << entry.text.toStdString();
    }
}

TEST_F(CMeasurementXml, documentWithoutElementsGivesCannotCreateError)
{
    // The document refuses to create "Measurement" elements, so Save reports errCannotCreate.
    doc->failElementCreation({QStringLiteral("Measurement")});
    auto m = measurement(QStringLiteral("ENGY"), 5.0);
    EXPECT_EQ(errorNumberOf([&] { m->Save(doc); }), CMeasurement::errCannotCreate);
}

TEST_F(CMeasurementXml, missingDocumentOrElementIsReportedNotACrash)
{
    auto m = measurement(QStringLiteral("ENGY"), 5.0);
    Ptr<IXmlElement> saved;
    // A null document or null element raises no error number; Save returns null, and each call
    // reports ObjectNotSet to HostLog under the test's source, leaving key and value unchanged.
    EXPECT_EQ(errorNumberOf([&] { saved = m->Save(nullptr); }), 0);
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(errorNumberOf([&] { m->Load(nullptr, nullptr); }), 0);
    const auto reported = host::HostLog::instance().reportedErrors();
    ASSERT_EQ(reported.size(), 2);
    for (const auto& entry : reported) {
        EXPECT_EQ(entry.number, vberr::ObjectNotSet);
        EXPECT_EQ(entry.source, QStringLiteral("KeltoTarvoXTest.CMeasurement"));
    }
    EXPECT_EQ(m->Key(), QStringLiteral("ENGY"));
    EXPECT_EQ(m->value(), Variant(5.0));
}
