/*
 * Tests how standards judge readings against their limits, and how a StandardCollection loads,
 * saves, copies and prints them. Standards are built either directly through makeStandard and
 * makeLimit, or by loading XML text into an XmlDocument and handing its root to
 * StandardCollection::Load. CheckValue then gives 0 when a reading passes and 2 when it fails. It
 * judges against plain side values, or against formulas in which X is the preset and Y is the
 * side's stored value. Loading refuses unreadable values, unknown formulas, repeated standards and
 * oversized standards, with messages naming the XML line, the standard and the limit, which the
 * tests read through errorTextOf and errorNumberOf.
 */
#include <gtest/gtest.h>

#include "tests/support/Errors.h"

#include "host/Report.h"
#include "host/Standards.h"
#include "host/XmlDocument.h"
#include "platform/ComponentRuntime.h"
#include "platform/interfaces/TestData.h"

using namespace kelto;
using namespace kelto::host;

namespace {

// Creates the registered Limit class through the component runtime and initialises it with unit J.
// A side gets a value only when one is passed, so std::nullopt leaves that side without any value
// rather than 0, and CheckValue then does not judge that side. The low formula defaults to empty.
Ptr<ILimit> makeLimit(const QString& key, const QString& highFormula, std::optional<float> high, std::optional<float> low, const QString& lowFormula = {})
{
    auto limit = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::Limit));
    limit->Initialize(key, QStringLiteral("J"), highFormula, lowFormula);
    if (high)
        limit->SetValue(elvHigh, *high);
    if (low)
        limit->SetValue(elvLow, *low);
    return limit;
}

// Creates the registered Standard class with the given alpha and complete names; every standard
// made here passes 1 as the third argument to SetNames.
Ptr<IStandard> makeStandard(const QString& alpha, const QString& complete)
{
    auto s = ComponentRuntime::instance().createAs<IStandard>(QLatin1String(hostclass::Standard));
    s->SetNames(alpha, complete, 1);
    return s;
}

} // namespace

// 10 and 2 are the bounds themselves and both pass, so each side is inclusive; 10.01 and 1.99 lie
// just beyond and fail with 2.
TEST(StandardCheckValue, PlainLimitsJudgeBothSidesAndLetEqualValuesPass)
{
    auto s = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
    s->AddLimit(makeLimit(QStringLiteral("CHTI"), QStringLiteral("Y"), 10.0f, 2.0f));
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 10.0f, Variant()), 0);
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 2.0f, Variant()), 0);
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 10.01f, Variant()), 2);
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 1.99f, Variant()), 2);
    EXPECT_EQ(s->CheckValue(QStringLiteral("PEAV"), 1000.0f, Variant()), 0) << "no limit of that key: nothing to fail";
}

// Only the high side has a value: -500 passes though it is far below anything, while 15.5 is above
// the high 15 and fails.
TEST(StandardCheckValue, AnIndexWithoutValueDoesNotJudgeItsSide)
{
    auto s = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
    s->AddLimit(makeLimit(QStringLiteral("CHTI"), {}, 15.0f, std::nullopt));
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), -500.0f, Variant()), 0);
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 15.5f, Variant()), 2);
}

TEST(StandardCheckValue, RelativeFormulasUseThePresetAsX)
{
    auto s = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
    // 200 J preset: high 200 + 15 % = 230, low 200 + (-15 %) = 170.
    s->AddLimit(makeLimit(QStringLiteral("ENGY"), QStringLiteral("X+(X*Y%)"), 15.0f, -15.0f, QStringLiteral("X+(X*Y%)")));
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 230.0f, Variant(200.0f)), 0);
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 170.0f, Variant(200.0f)), 0);
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 230.5f, Variant(200.0f)), 2);
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 169.5f, Variant(200.0f)), 2);

    // X+Y adds the side value in the limit's unit. A preset of 70 with 5 and -5 gives 75 and 65,
    // so 75 passes, while 75.5 and 64 fail.
    auto t = makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 1"));
    t->AddLimit(makeLimit(QStringLiteral("PACR"), QStringLiteral("X+Y"), 5.0f, -5.0f, QStringLiteral("X+Y")));
    EXPECT_EQ(t->CheckValue(QStringLiteral("PACR"), 75.0f, Variant(70.0f)), 0);
    EXPECT_EQ(t->CheckValue(QStringLiteral("PACR"), 75.5f, Variant(70.0f)), 2);
    EXPECT_EQ(t->CheckValue(QStringLiteral("PACR"), 64.0f, Variant(70.0f)), 2);
    // The preset arrives as the text "70" and is read as the number 70, so the reading 70 lies
    // between 65 and 75.
    EXPECT_EQ(t->CheckValue(QStringLiteral("PACR"), 70.0f, Variant(QStringLiteral("70"))), 0) << "a preset given as text";
}

TEST(StandardCheckValue, AReadingThatIsNoNumberFails)
{
    auto s = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
    s->AddLimit(makeLimit(QStringLiteral("CHTI"), {}, 15.0f, std::nullopt));
    // A NaN reading compares false with both bounds, yet the standard fails it with 2 instead of
    // letting it pass unjudged.
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), std::numeric_limits<float>::quiet_NaN(), Variant()), 2);
}

TEST(RelativeLimit, EachSideComputesWithItsOwnFormulaOrElseTheOthers)
{
    // A side without a formula takes the other side's, so a formula given on one
    // side only never leaves the other absolute; a side's own formula, "Y" too, stands.
    const struct {
        const char* high;
        const char* low;
        float highAt100;
        float lowAt100;
    } cases[] = {
        {"X+(X*Y%)", "", 110, 90},
        {"", "X+(X*Y%)", 110, 90},
        {"X+(X*Y%)", "X+(X*Y%)", 110, 90},
        {"X+(X*Y%)", "Y", 110, -10},
        {"Y", "X+(X*Y%)", 10, 90},
        {"X+Y", "X+(X*Y%)", 110, 90},
    };
    // Every limit gets the high value 10 and the low value -10. At preset 100, X+(X*Y%) gives
    // 100+10=110 high and 100-10=90 low, Y gives the side value itself (10 or -10), and X+Y gives
    // 110 high.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.high) + "," + c.low);
        auto limit = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::RelativeLimit));
        limit->Initialize(QStringLiteral("ENGY"), QStringLiteral("J"), QLatin1String(c.high), QLatin1String(c.low));
        limit->SetValue(elvHigh, 10.0f);
        limit->SetValue(elvLow, -10.0f);
        auto relative = query<IRelativeLimit>(limit);
        ASSERT_TRUE(relative);
        EXPECT_FLOAT_EQ(relative->CalculateValue(100.0f, elvHigh), c.highAt100);
        EXPECT_FLOAT_EQ(relative->CalculateValue(100.0f, elvLow), c.lowAt100);
        // The expected formula of a side is its own when one is given, otherwise the other side's,
        // so Formula reports the borrowed formula too.
        const QString high = QLatin1String(*c.high ? c.high : c.low);
        const QString low = QLatin1String(*c.low ? c.low : c.high);
        EXPECT_EQ(limit->Formula(elvHigh), high);
        EXPECT_EQ(limit->Formula(elvLow), low);
    }
    // A relative limit with a high formula only and a low value only. The low side borrows
    // X+(X*Y%), so at preset 100 a reading must be at least 90: 89.9 fails and 90 passes. The high
    // side has no value and is not judged.
    auto limit = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::RelativeLimit));
    limit->Initialize(QStringLiteral("ENGY"), QStringLiteral("J"), QStringLiteral("X+(X*Y%)"), QString());
    limit->SetValue(elvLow, -10.0f);
    auto standard = std::make_shared<host::Standard>();
    standard->AddLimit(limit);
    EXPECT_EQ(standard->CheckValue(QStringLiteral("ENGY"), 89.9f, Variant(100.0f)), 2);
    EXPECT_EQ(standard->CheckValue(QStringLiteral("ENGY"), 90.0f, Variant(100.0f)), 0);
    // A plain limit computes too: its value whatever the preset.
    auto plain = ComponentRuntime::instance().createAs<ILimit>(QLatin1String(hostclass::Limit));
    plain->Initialize(QStringLiteral("CHTI"), QStringLiteral("s"), QString(), QString());
    plain->SetValue(elvHigh, 15.0f);
    // A plain Limit also answers a query for IRelativeLimit, and with no formula it returns its
    // stored value for any preset.
    ASSERT_TRUE(query<IRelativeLimit>(plain));
    EXPECT_FLOAT_EQ(query<IRelativeLimit>(plain)->CalculateValue(100.0f, elvHigh), 15.0f);
    // A side index of 2 throws PluginError, and so does reading a side whose value was cleared.
    EXPECT_THROW(limit->Value(2), PluginError);
    limit->ClearValue(elvLow);
    EXPECT_THROW(limit->Value(elvLow), PluginError);
}

TEST(StandardCollection, SaveThenLoadGivesTheSameStandardsExactly)
{
    auto collection = std::make_shared<StandardCollection>();
    // The complete name holds quotes, a less-than sign, a greater-than sign and an ampersand, so
    // the round trip checks that saving escapes them and loading restores them.
    auto en = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 60601-2-4 \"2003\" <a&b>"));
    // 0.1 has no exact float form and is later compared with EXPECT_EQ, so the value must come
    // back bit for bit from its written text.
    en->AddLimit(makeLimit(QStringLiteral("ENGY"), QStringLiteral("X+(X*Y%)"), 0.1f, -15.0f, QStringLiteral("X+(X*Y%)")));
    en->AddLimit(makeLimit(QStringLiteral("CHTI"), {}, 10.3f, std::nullopt));
    collection->Add(en);
    // A standard without limits must survive the round trip too, and must come back with an empty
    // limit list.
    auto empty = makeStandard(QStringLiteral("AAMI"), QStringLiteral("AAMI DF80"));
    collection->Add(empty);

    auto doc = std::make_shared<XmlDocument>();
    auto saved = collection->Save(doc);
    ASSERT_TRUE(saved);
    // Save returns an element rather than placing it in the document; the test renames it
    // ExpectedResult and makes it the root, the shape that the later tests load directly.
    saved->SetTagName(QStringLiteral("ExpectedResult"));
    doc->SetDocumentElement(saved);

    // Read back from the text, as a stored file would be.
    auto reread = std::make_shared<XmlDocument>();
    // Serialising to text and parsing it again checks the attributes as written, not just the tree
    // in memory.
    ASSERT_TRUE(reread->LoadXml(doc->Xml()));
    StandardCollection loaded;
    loaded.Load(reread->DocumentElement(), nullptr);

    ASSERT_EQ(loaded.Count(), 2);
    auto s = loaded.Find(0, QStringLiteral("EN"), QStringLiteral("EN 60601-2-4 \"2003\" <a&b>"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Limits().size(), 2);
    // Limits come back in the order they were added, so index 0 is ENGY and index 1 is CHTI.
    auto engy = s->Limits()[0];
    EXPECT_EQ(engy->Key(), QStringLiteral("ENGY"));
    EXPECT_EQ(engy->Unit(), QStringLiteral("J"));
    EXPECT_EQ(engy->Value(elvHigh), 0.1f);
    EXPECT_EQ(engy->Value(elvLow), -15.0f);
    EXPECT_EQ(engy->Formula(elvHigh), QStringLiteral("X+(X*Y%)"));
    EXPECT_EQ(engy->Formula(elvLow), QStringLiteral("X+(X*Y%)"));
    auto chti = s->Limits()[1];
    EXPECT_EQ(chti->Value(elvHigh), 10.3f);
    // A side that never had a value stays without a value and without a formula after loading; it
    // does not become 0.
    EXPECT_FALSE(chti->HasValue(elvLow));
    EXPECT_TRUE(chti->Formula(elvLow).isEmpty());
    ASSERT_TRUE(loaded.Find(0, QStringLiteral("AAMI"), QStringLiteral("AAMI DF80")));
    EXPECT_TRUE(loaded.Item(1)->Limits().isEmpty());
    // Find matches on both names, so the right alpha with another complete name finds nothing.
    EXPECT_FALSE(loaded.Find(0, QStringLiteral("AAMI"), QStringLiteral("other")));
}

TEST(StandardCollection, EachSideKeepsItsFormulaWhenJudgedAndWhenSavedBack)
{
    auto doc = std::make_shared<XmlDocument>();
    // ENGY has an absolute high (formula Y, 230) and a percentage low. PACR has a formula on its
    // high side only, and its low side has a value but no formula.
    ASSERT_TRUE(doc->LoadXml(QStringLiteral("<ExpectedResult><Standard Alpha=\"EN\" Complete=\"EN 1\">"
                                            "<Limit Key=\"ENGY\" Unit=\"J\"><High Value=\"230\" Formula=\"Y\"/><Low Value=\"-15\" Formula=\"X+(X*Y%)\"/></Limit>"
                                            "<Limit Key=\"PACR\" Unit=\"ppm\"><High Value=\"5\" Formula=\"X+Y\"/><Low Value=\"-5\"/></Limit>"
                                            "</Standard></ExpectedResult>")));
    StandardCollection loaded;
    loaded.Load(doc->DocumentElement(), nullptr);
    auto s = loaded.Item(0);
    // 200 J set: at most 230 J, at least 200 J - 15 % = 170 J.
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 100.0f, Variant(200.0f)), 2);
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 169.5f, Variant(200.0f)), 2);
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 170.0f, Variant(200.0f)), 0);
    // 230.5 exceeds the absolute high of 230 whatever the preset is.
    EXPECT_EQ(s->CheckValue(QStringLiteral("ENGY"), 230.5f, Variant(200.0f)), 2);
    // A formula on one side only: both sides relative.
    EXPECT_EQ(s->CheckValue(QStringLiteral("PACR"), 65.0f, Variant(70.0f)), 0);
    // The low -5 borrows X+Y: at preset 70 the bound is 65, so 65 passes and 64.5 fails.
    EXPECT_EQ(s->CheckValue(QStringLiteral("PACR"), 64.5f, Variant(70.0f)), 2);

    // Saved back as the file held it.
    const auto saved = loaded.Save(std::make_shared<XmlDocument>())->FindChild(QStringLiteral("Standard"))->Children();
    // Joins a side element's Value and Formula attributes with a bar, so a side without a Formula
    // attribute shows nothing after the bar.
    auto side = [&](int limit, const char* name) {
        const auto e = saved->Item(limit)->FindChild(QLatin1String(name));
        return e->GetAttribute(QStringLiteral("Value")) + QLatin1Char('|') + e->GetAttribute(QStringLiteral("Formula"));
    };
    EXPECT_EQ(side(0, "High"), QStringLiteral("230|Y"));
    EXPECT_EQ(side(0, "Low"), QStringLiteral("-15|X+(X*Y%)"));
    EXPECT_EQ(side(1, "High"), QStringLiteral("5|X+Y"));
    // PACR's low side judged with the borrowed X+Y but is written without a formula, so a borrowed
    // formula never enters the file.
    EXPECT_EQ(side(1, "Low"), QStringLiteral("-5|"));
}

TEST(StandardCollection, TwoLimitsOfOneKeyAreKeptJudgedSavedAndPrinted)
{
    auto doc = std::make_shared<XmlDocument>();
    ASSERT_TRUE(doc->LoadXml(QStringLiteral("<ExpectedResult><Standard Alpha=\"EN\" Complete=\"EN 1\">"
                                            "<Limit Key=\"CHTI\" Unit=\"s\"><High Value=\"10\"/></Limit>"
                                            "<Limit Key=\"CHTI\" Unit=\"s\"><High Value=\"15\"/></Limit>"
                                            "</Standard></ExpectedResult>")));
    StandardCollection loaded;
    loaded.Load(doc->DocumentElement(), nullptr);
    auto s = loaded.Item(0);
    ASSERT_EQ(s->Limits().size(), 2);
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 12.0f, Variant()), 2) << "12 s is beyond the stricter limit";
    EXPECT_EQ(s->CheckValue(QStringLiteral("CHTI"), 9.0f, Variant()), 0);
    // With two limits of one key, FindLimit gives the first one, whose high value is 10.
    EXPECT_EQ(s->FindLimit(QStringLiteral("CHTI"))->Value(elvHigh), 10.0f);

    auto out = std::make_shared<XmlDocument>();
    StandardCollection reread;
    // Saving and loading again keeps both limits of the same key, rather than merging them or
    // dropping one.
    reread.Load(loaded.Save(out), nullptr);
    EXPECT_EQ(reread.Item(0)->Limits().size(), 2);

    VariantArray table;
    // A report row holds a key, a display name, a number format and a measurement;
    // Variant::nothing() stands for a row without a measurement. The key CHTI3 is printed against
    // the CHTI limits.
    table.append(Variant(VariantArray{QStringLiteral("CHTI3"), QStringLiteral("Charge"), QStringLiteral("0"), Variant::nothing()}));
    auto report = std::make_shared<Report>();
    // With no selection passed, the rows below show the collection's own standard printed.
    loaded.PrintReport(report, nullptr, table);
    ASSERT_EQ(report->tables().size(), 1);
    // One row per limit: display name, standard alpha, high, low, unit. The low column stays empty
    // because neither limit has a low value, and the format "0" prints 10 and 15 without decimals.
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Charge|EN|10||s;|      Charge|EN|15||s;"));
}

TEST(StandardCollection, AValueThatCannotBeReadRefusesTheElementByLineStandardAndLimit)
{
    // Each text fails in its own way: a word for a non-number, a comma as the decimal separator, a
    // value beyond float range, a trailing unit, and infinity.
    for (const char* text : {"NaN", "10,5", "1e39", "15 s", "inf"}) {
        SCOPED_TRACE(text);
        auto doc = std::make_shared<XmlDocument>();
        ASSERT_TRUE(doc->LoadXml(QStringLiteral("<ExpectedResult>\n<Standard Alpha=\"EN\" Complete=\"EN 1\">\n<Limit Key=\"CHTI\" Unit=\"s\">\n"
                                                "<High Value=\"10\"/>\n<Low Value=\"%1\"/>\n</Limit>\n</Standard>\n</ExpectedResult>")
                                     .arg(QLatin1String(text))));
        StandardCollection loaded;
        // errorTextOf runs the lambda and returns the text of the error it raised.
        const QString message = errorTextOf([&] { loaded.Load(doc->DocumentElement(), nullptr); });
        EXPECT_EQ(message,
            QStringLiteral("The Low value \"%1\" of the limit CHTI of the standard \"EN\" (line 5) is not a number of at most 3.4E+38 in size "
                           "with \".\" as the decimal separator. Correct it in the file or remove it.")
                .arg(QLatin1String(text)));
    }
}

TEST(StandardCollection, AFormulaNoLimitComputesIsRefusedByLineStandardAndLimitAndNeverJudgedAsItsValue)
{
    // Read as a plain value, "X-(X*Y%)" with 15 would let 50 J pass at a 100 J preset.
    for (const char* formula : {"X-(X*Y%)", "X-Y", "X+X*Y%"}) {
        SCOPED_TRACE(formula);
        auto doc = std::make_shared<XmlDocument>();
        ASSERT_TRUE(doc->LoadXml(QStringLiteral("<ExpectedResult>\n<Standard Alpha=\"EN\" Complete=\"EN 1\">\n<Limit Key=\"ENGY\" Unit=\"J\">\n"
                                                "<High Value=\"15\" Formula=\"X+(X*Y%)\"/>\n<Low Value=\"15\" Formula=\"%1\"/>\n</Limit>\n</Standard>\n</ExpectedResult>")
                                     .arg(QLatin1String(formula))));
        StandardCollection loaded;
        EXPECT_EQ(errorTextOf([&] { loaded.Load(doc->DocumentElement(), nullptr); }),
            QStringLiteral("The Low formula \"%1\" of the limit ENGY of the standard \"EN\" (line 5) is none that a limit computes "
                           "(\"Y\", \"X+Y\" or \"X+(X*Y%)\"). Correct it in the file or remove it.")
                .arg(QLatin1String(formula)));

        // Nor does a limit take one, and a limit of another host that has one fails.
        auto limit = makeLimit(QStringLiteral("ENGY"), QStringLiteral("X+Y"), 15.0f, std::nullopt);
        // SetFormula with an unknown formula raises InvalidProcedureCall, and so does Initialize
        // given one as its low formula.
        EXPECT_EQ(errorNumberOf([&] { limit->SetFormula(elvLow, QLatin1String(formula)); }), vberr::InvalidProcedureCall);
        EXPECT_EQ(errorNumberOf([&] { limit->Initialize(QStringLiteral("CHTI"), QString(), QString(), QLatin1String(formula)); }), vberr::InvalidProcedureCall);
        // After both refused calls, the key is still ENGY and the low side still reports the X+Y
        // it borrows, so a refused call changes nothing.
        EXPECT_EQ(limit->Key(), QStringLiteral("ENGY"));
        EXPECT_EQ(limit->Formula(elvLow), QStringLiteral("X+Y"));
        // Foreign overrides Formula to report the unknown formula for every side, so CheckValue
        // meets a formula that no setter of Limit would accept.
        struct Foreign : Limit {
            QString f;
            QString Formula(int) override { return f; }
        };
        auto foreign = std::make_shared<Foreign>();
        foreign->SetValue(elvLow, 15.0f);
        foreign->f = QLatin1String(formula);
        auto s = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
        s->AddLimit(foreign);
        // Foreign was never given a key, and an empty key is asked for. CheckValue must raise an
        // error here, not return 0 or 2.
        EXPECT_NE(errorNumberOf([&] { s->CheckValue(QString(), 50.0f, Variant(100.0f)); }), 0);
    }
    // Blanks and letter case do not make a formula another.
    auto doc = std::make_shared<XmlDocument>();
    ASSERT_TRUE(doc->LoadXml(QStringLiteral(R"(<ExpectedResult><Standard Alpha="EN" Complete="EN 1"><Limit Key="PACR" Unit="ppm">)"
                                            R"(<High Value="5" Formula=" x + y "/></Limit></Standard></ExpectedResult>)")));
    StandardCollection loaded;
    loaded.Load(doc->DocumentElement(), nullptr);
    // " x + y " is read as X+Y: preset 70 plus 5 gives 75, so 75 passes and 75.5 fails.
    EXPECT_EQ(loaded.Item(0)->CheckValue(QStringLiteral("PACR"), 75.0f, Variant(70.0f)), 0);
    EXPECT_EQ(loaded.Item(0)->CheckValue(QStringLiteral("PACR"), 75.5f, Variant(70.0f)), 2);
}

TEST(StandardCollection, ASecondStandardOfTheSameNamesIsRefusedByLineAndIsNeverSaved)
{
    // Only the first of the two could be found by its names: 12 s would pass the
    // first's 15 s, and the second's 10 s would never be judged or shown.
    auto doc = std::make_shared<XmlDocument>();
    ASSERT_TRUE(doc->LoadXml(QStringLiteral("<ExpectedResult>\n<Standard Alpha=\"IEC\" Complete=\"IEC 1\">\n<Limit Key=\"CHTI\" Unit=\"s\"><High Value=\"15\"/></Limit>\n"
                                            "</Standard>\n<Standard Alpha=\"IEC\" Complete=\"IEC 2\"/>\n<Standard Alpha=\"IEC\" Complete=\"IEC 1\">\n"
                                            "<Limit Key=\"CHTI\" Unit=\"s\"><High Value=\"10\"/></Limit>\n</Standard>\n</ExpectedResult>")));
    StandardCollection loaded;
    EXPECT_EQ(errorTextOf([&] { loaded.Load(doc->DocumentElement(), nullptr); }),
        QStringLiteral("The standard \"IEC\" (IEC 1) (line 6) is given a second time. Join the limits of both into one standard, or rename one, in the file."));

    StandardCollection twice;
    twice.Add(makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 1")));
    twice.Add(makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 2"))); // another complete name: another standard
    auto out = std::make_shared<XmlDocument>();
    EXPECT_TRUE(twice.Save(out));
    // Add itself accepts a repeated pair of names; Find then gives the first, and the refusal
    // comes only when saving.
    twice.Add(makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 1")));
    EXPECT_EQ(twice.Find(0, QStringLiteral("IEC"), QStringLiteral("IEC 1")), twice.Item(0));
    EXPECT_EQ(errorTextOf([&] { twice.Save(out); }), QStringLiteral("The limits hold the standard \"IEC\" (IEC 1) twice; remove one before saving."));
}

TEST(StandardCollection, AStandardOfMoreLimitsThanTheBoundIsRefusedByLine)
{
    // Generated, far beyond any real standard (a file stays within the XML node bound);
    // adding limits must stay linear, so the bound is reached without a long wait.
    auto standardOf = [](int limits) {
        // Two header lines come first, and then one Limit per line with key K<i> and high value i.
        // The limit with index i therefore sits on line i+3.
        QByteArray xml = "<ExpectedResult>\n<Standard Alpha=\"EN\" Complete=\"EN 1\">\n";
        for (int i = 0; i < limits; ++i)
            xml += "<Limit Key=\"K" + QByteArray::number(i) + "\" Unit=\"s\"><High Value=\"" + QByteArray::number(i) + "\"/></Limit>\n";
        return xml + "</Standard>\n</ExpectedResult>\n";
    };
    // A file holds no more limits than a standard may: it is refused before it is parsed.
    auto doc = std::make_shared<XmlDocument>();
    // The first limit past kMaxLimits has index kMaxLimits and sits on line kMaxLimits+3, which
    // the parser's first pass names before any tree is built.
    EXPECT_FALSE(doc->LoadXml(QString::fromLatin1(standardOf(kMaxLimitsPerStandard + 1))));
    EXPECT_EQ(doc->LastError(), QStringLiteral("The XML text holds more than %1 limits (line %2, column 1). Check that it is the right file.")
                                    .arg(XmlDocument::kMaxLimits)
                                    .arg(XmlDocument::kMaxLimits + 3));

    ASSERT_TRUE(doc->LoadXml(QString::fromLatin1(standardOf(kMaxLimitsPerStandard))));
    // One more, added in memory where no file bounds it, is refused by the collection.
    const Ptr<IXmlElement> more = doc->DocumentElement()->FindChild(QStringLiteral("Standard"));
    // An empty Limit element appended to the loaded tree takes the count past the bound without
    // going through the parser's checks.
    more->AppendChild(doc->CreateElement(QStringLiteral("Limit")));
    StandardCollection refused;
    EXPECT_EQ(errorTextOf([&] { refused.Load(doc->DocumentElement(), nullptr); }),
        QStringLiteral("The standard \"EN\" holds more than %1 limits. Check that it is the right file.").arg(kMaxLimitsPerStandard));
    // The refused load leaves the collection empty rather than holding part of the standard.
    EXPECT_EQ(refused.Count(), 0);
    ASSERT_TRUE(doc->LoadXml(QString::fromLatin1(standardOf(kMaxLimitsPerStandard))));
    StandardCollection full;
    full.Load(doc->DocumentElement(), nullptr);
    ASSERT_EQ(full.Count(), 1);
    EXPECT_EQ(full.Item(0)->Limits().size(), kMaxLimitsPerStandard);
    // K5 has the high value 5: 4 passes and 6 fails, so the last limits loaded still judge.
    EXPECT_EQ(full.Item(0)->CheckValue(QStringLiteral("K5"), 4.0f, Variant()), 0);
    EXPECT_EQ(full.Item(0)->CheckValue(QStringLiteral("K5"), 6.0f, Variant()), 2);
    // A standard already at the bound raises Overflow when one more limit is added.
    EXPECT_EQ(errorNumberOf([&] { full.Item(0)->AddLimit(makeLimit(QStringLiteral("K1"), {}, 1.0f, std::nullopt)); }), vberr::Overflow);
}

TEST(StandardCollection, CloneIsIndependentOfItsSource)
{
    StandardCollection source;
    auto en = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
    en->AddLimit(makeLimit(QStringLiteral("CHTI"), {}, 10.0f, std::nullopt));
    source.Add(en);

    auto clone = source.Clone();
    ASSERT_EQ(clone->Count(), 1);
    // The clone holds its own standard objects, not the source's.
    EXPECT_NE(clone->Item(0), en);
    // Changing a limit in the clone and adding a standard to it must leave the source's count and
    // the value 10 untouched.
    clone->Item(0)->FindLimit(QStringLiteral("CHTI"))->SetValue(elvHigh, 99.0f);
    clone->Add(makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 1")));
    EXPECT_EQ(source.Count(), 1);
    EXPECT_EQ(en->FindLimit(QStringLiteral("CHTI"))->Value(elvHigh), 10.0f);

    // A limit given a formula after creation computes with it, in copies too.
    en->AddLimit(makeLimit(QStringLiteral("ENGY"), QStringLiteral("X+Y"), 5.0f, std::nullopt));
    // Copy of the standard must keep the formula set at creation, so the copied limit computes
    // 100+5=105.
    auto copy = en->Copy()->FindLimit(QStringLiteral("ENGY"));
    ASSERT_TRUE(query<IRelativeLimit>(copy));
    EXPECT_FLOAT_EQ(query<IRelativeLimit>(copy)->CalculateValue(100.0f, elvHigh), 105.0f);
}

TEST(StandardCollection, PrintsOneLimitRowPerMeasurementAndSelectedStandard)
{
    StandardCollection own;
    auto en = makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1"));
    en->AddLimit(makeLimit(QStringLiteral("ENGY"), QStringLiteral("X+(X*Y%)"), 15.0f, -15.0f, QStringLiteral("X+(X*Y%)")));
    own.Add(en);
    auto iec = makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 1"));
    // IEC's ENGY limit is absolute, with a high of 250 and no low side.
    iec->AddLimit(makeLimit(QStringLiteral("ENGY"), QStringLiteral("Y"), 250.0f, std::nullopt));
    own.Add(iec);

    // The selection decides which standards are printed and in what order: IEC, then UL, then EN.
    // UL has no standard in the collection and is skipped.
    auto selected = std::make_shared<StandardCollection>();
    selected->Add(makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 1")));
    selected->Add(makeStandard(QStringLiteral("UL"), QStringLiteral("UL 1"))); // the test has none
    selected->Add(makeStandard(QStringLiteral("EN"), QStringLiteral("EN 1")));

    VariantArray table;
    table.append(Variant(VariantArray{QStringLiteral("ENGY"), QStringLiteral("Energy"), QStringLiteral("0.0"), Variant::nothing()}));
    auto report = std::make_shared<Report>();
    report->setTableWidth(7360);
    own.PrintReport(report, selected, table);

    ASSERT_EQ(report->tables().size(), 1);
    EXPECT_EQ(report->tables()[0].format, QStringLiteral("<+560|<2240|<+1140|>+1140|>+1140|^+1140;"));
    // IEC prints first, as selected. Its Y limit prints 250.0, formatted with the row's one
    // decimal, while EN's relative sides print their formula with Y replaced by the value and X
    // left for the preset.
    EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Energy|IEC|250.0||J;|      Energy|EN|X+(X*15.0%)|X+(X*-15.0%)|J;"));

    // The pulse repetition's table: its "ENGY1" row is judged by the "ENGY" limits
    // printed already, and no limit stands for "PLSC". Each limit prints once, with
    // a result or without one.
    for (const Variant& measurement : {Variant::nothing(), Variant()}) {
        VariantArray pulses;
        pulses.append(Variant(VariantArray{QStringLiteral("ENGY"), QStringLiteral("Energy"), QStringLiteral("0.0"), measurement}));
        pulses.append(Variant(VariantArray{QStringLiteral("PLSC"), QStringLiteral("Pulse Count"), QStringLiteral("0"), measurement}));
        pulses.append(Variant(VariantArray{QStringLiteral("ENGY1"), QStringLiteral("Energy"), QStringLiteral("0.0"), measurement}));
        report->clear();
        own.PrintReport(report, selected, pulses);
        ASSERT_EQ(report->tables().size(), 1);
        // PLSC adds no row and ENGY1 adds nothing further, so the rows match the single-row table
        // whether the measurement is nothing or an empty Variant.
        EXPECT_EQ(report->tables()[0].rows, QStringLiteral("|      Energy|IEC|250.0||J;|      Energy|EN|X+(X*15.0%)|X+(X*-15.0%)|J;"));
    }

    report->clear();
    // An empty selection matches none of the collection's standards, so no table is added at all.
    own.PrintReport(report, std::make_shared<StandardCollection>(), table);
    EXPECT_TRUE(report->tables().isEmpty()) << "nothing selected that the test has: nothing printed";
}
