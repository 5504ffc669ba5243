/*
 * Exercises the guide's three result views: the list (XChargeResult), the verdict grid
 * (XTestResult) and the comment panel (XDetailedResult). Each is created through ComponentRuntime
 * and fed a GuideResult, and the tests then read back cell texts, fonts, colours, column tags and
 * image indices. ListFixture pairs a list with a GuideElement whose limit data holds an own
 * standard and an "IEC" standard, which tests attach with SetLimits and choose with SelectStandard
 * before reading the limit columns. GridFixture shows a grid with one boolean NSW measurement and
 * records each event name the view raises. Its boxes take clicks only while the global
 * gfWaveRunning is set, so the fixture clears that flag on creation and destruction.
 */
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "framework/guide/GuideLayout.h"
#include "framework/guide/ITarvoXResult.h"
#include "framework/guide/WaveState.h"
#include "framework/guide/XChargeResult.h"
#include "framework/guide/XDetailedResult.h"
#include "framework/guide/XTestResult.h"
#include "platform/interfaces/Controls.h"
#include "tests/framework/LimitTestDoubles.h"
#include "tests/framework/guide/GuideTestDoubles.h"

using namespace kelto;
using namespace kelto::testing;

namespace {

// NaN stands for a limit the standard leaves undefined; it is the low limit of SYNT and of every
// per-locale standard below.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

struct ListFixture {
    ListFixture()
    {
        view = ComponentRuntime::instance().createAs<XChargeResult>(QLatin1String(tarvoxclass::XChargeResult));
        view->widget()->resize(600, 200);
        result = std::make_shared<GuideResult>();
        element = GuideElement::make(100);
        limits = element->Limits();
        // CreateStandard comes first so that Standards() has a collection for the following Add to
        // go into.
        limits->CreateStandard(QStringLiteral("OWN"), QStringLiteral("Own"));
        // Fields run key, high limit, low limit, formula, unit: ENGY is bounded by 220 J above and
        // 180 J below, SYNT by 60 ms above with no low limit.
        limits->Standards()->Add(makeStandard(QStringLiteral("IEC"), QStringLiteral("IEC 60601-2-4"),
            {{QStringLiteral("ENGY"), 220, 180, QString(), QStringLiteral("J")}, {QStringLiteral("SYNT"), 60, kNone, QString(), QStringLiteral("ms")}}));
    }
    // Returns "<no row>" when the view has no row for the key, so a missing row fails the
    // comparison with a readable value instead of dereferencing null.
    QString cell(const QString& key, int column) const
    {
        QTreeWidgetItem* row = view->row(key);
        return row ? row->text(column) : QStringLiteral("<no row>");
    }
    Ptr<XChargeResult> view;
    Ptr<GuideResult> result;
    Ptr<GuideElement> element;
    Ptr<ILimitData> limits;
};

} // namespace

TEST(XChargeResultTest, ValueShowsOnlyOnceEvaluated)
{
    ListFixture f;
    auto energy = f.result->add(QStringLiteral("ENGY"));
    energy->SetValue(Variant(0.1));
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 0), QStringLiteral("Caption of ENGY"));
    // With no status set yet, the reading column holds a single blank even though a value is
    // stored.
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 1), QStringLiteral(" "));
    energy->SetStatus(emsPassed);
    f.view->ShowTestResult(f.result);
    // The measurement's own format ("0.00") is not used here.
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 1), QStringLiteral("0.1 J"));
    // The columns as laid out, before the list fills its width.
    const struct {
        const char* caption;
        int twips;
    } columns[] = {{"Settings", 2450}, {"Measurement", 1550}, {"High limit", 1550}, {"Low limit", 1550}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.view->list()->headerItem()->text(i), QLatin1String(columns[i].caption));
        // Each width must equal the twips figure converted by twipsToPxX against the list itself,
        // e.g. 2450 twips for "Settings", so the check holds at any screen resolution.
        EXPECT_EQ(f.view->list()->columnWidth(i), guide::twipsToPxX(columns[i].twips, f.view->list())) << columns[i].caption;
    }
    // A new reading is shown with no row selected.
    f.view->widget()->show();
    // The first row is clicked to select it; the ASSERT proves a selection exists, so the later
    // empty check shows that ShowTestResult cleared it.
    QTest::mouseClick(f.view->list()->viewport(), Qt::LeftButton, {}, f.view->list()->visualItemRect(f.view->list()->topLevelItem(0)).center());
    ASSERT_FALSE(f.view->list()->selectedItems().isEmpty());
    f.view->ShowTestResult(f.result);
    EXPECT_TRUE(f.view->list()->selectedItems().isEmpty());

    // The reading and its limits in one notation, as in every other view, in a
    // decimal-comma locale too: a full stop before the decimals and a blank between
    // the thousands and the hundreds.
    const struct {
        double value;
        const char* shown;
        const char* limit; // the same value as a high limit, in the format "0.00"
    } rows[] = {
        {0, "0 J", "0.00 J"},
        {999, "999 J", "999.00 J"},
        {1000, "1 000 J", "1 000.00 J"},
        {5000.4, "5 000.4 J", "5 000.40 J"},
        {12345.67, "12 345.67 J", "12 345.67 J"},
        {-12345.67, "-12 345.67 J", "-12 345.67 J"},
    };
    // The current default locale is kept and restored at the end, otherwise later tests would
    // format numbers in French.
    const QLocale previous;
    f.view->SetLimits(f.limits);
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(locale);
        for (const auto& r : rows) {
            SCOPED_TRACE(locale.name().toStdString() + " " + r.shown);
            // A fresh name per locale and row lets SelectStandard pick exactly the standard that
            // carries this row's value as its high limit.
            const QString name = locale.name() + QLatin1String(r.shown);
            // The value becomes the ENGY high limit with no low limit, so column 2 shows it in
            // "0.00" format; e.g. 5000.4 is read as "5 000.4 J" but limited as "5 000.40 J".
            f.limits->Standards()->Add(makeStandard(name, name, {{QStringLiteral("ENGY"), static_cast<float>(r.value), kNone, QString(), QStringLiteral("J")}}));
            f.view->SelectStandard(name, name, false);
            energy->SetValue(Variant(r.value));
            f.view->ShowTestResult(f.result);
            EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 1), QLatin1String(r.shown));
            EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 2), QLatin1String(r.limit));
        }
    }
    QLocale::setDefault(previous);
}

TEST(XChargeResultTest, NoSyncShowsTheWordNoReadingNothingAndFailedRowsAreBoldRed)
{
    ListFixture f;
    auto sync = f.result->add(QStringLiteral("SYNT"), QStringLiteral("ms"));
    // A text value stands where a number would; the expected cell is that text followed by one
    // blank and no unit.
    sync->SetValue(Variant(QStringLiteral("NOSYNC")));
    sync->SetStatus(emsFailed);
    // A place no discharge reached holds no reading: it fails, and shows no 0 J.
    auto missed = f.result->add(QStringLiteral("ENGY"));
    // No value is set at all, only the failed status, so the cell stays blank instead of showing 0
    // J.
    missed->SetStatus(emsFailed);
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.cell(QStringLiteral("SYNT"), 1), QStringLiteral("NOSYNC "));
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 1), QStringLiteral(" "));
    // Both failed rows, the one with a text reading and the empty one, must be bold red in all
    // four columns.
    for (const char* key : {"SYNT", "ENGY"}) {
        QTreeWidgetItem* failed = f.view->row(QLatin1String(key));
        for (int column = 0; column < 4; ++column) {
            EXPECT_TRUE(failed->font(column).bold()) << key;
            EXPECT_EQ(failed->foreground(column).color(), QColor(255, 0, 0)) << key;
        }
    }
    sync->SetValue(Variant(40.0));
    sync->SetStatus(emsPassed);
    // After the same row passes with a number, ShowTestResult must reset it to regular black, so
    // the failed style does not stick.
    f.view->ShowTestResult(f.result);
    QTreeWidgetItem* row = f.view->row(QStringLiteral("SYNT"));
    EXPECT_FALSE(row->font(1).bold());
    EXPECT_EQ(row->foreground(1).color(), QColor(0, 0, 0));
}

TEST(XChargeResultTest, LimitColumnsFollowTheChosenStandard)
{
    ListFixture f;
    f.result->add(QStringLiteral("ENGY"))->SetValue(Variant(200.0));
    f.result->add(QStringLiteral("SYNT"), QStringLiteral("ms"));
    f.view->ShowTestResult(f.result);
    // Limits are attached after the rows exist, yet the limit cells stay blank until a standard is
    // chosen.
    f.view->SetLimits(f.limits);
    // Before a standard is chosen the limit cells stay blank.
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 2), QStringLiteral(" "));

    f.view->SelectStandard(QStringLiteral("IEC"), QStringLiteral("IEC 60601-2-4"), false);
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 2), QStringLiteral("220.00 J"));
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 3), QStringLiteral("180.00 J"));
    // A limit the standard does not define: one blank, the standard as tool tip.
    EXPECT_EQ(f.cell(QStringLiteral("SYNT"), 3), QStringLiteral(" "));
    EXPECT_EQ(f.view->row(QStringLiteral("SYNT"))->toolTip(3), QStringLiteral("IEC 60601-2-4"));

    // Unknown names keep the cells; a later ShowTestResult tries them again.
    f.view->SelectStandard(QStringLiteral("UL"), QStringLiteral("UL 2601"), true);
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 2), QStringLiteral("220.00 J"));
    f.limits->Standards()->Add(makeStandard(QStringLiteral("UL"), QStringLiteral("UL 2601"), {{QStringLiteral("ENGY"), 250, 150, QString(), QStringLiteral("J")}}));
    // UL has now been added, so this pass finds it and column 2 changes from 220.00 J to 250.00 J.
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 2), QStringLiteral("250.00 J"));
}

TEST(XChargeResultTest, ANewReadingKeepsTheOperatorsRelativeChoice)
{
    ListFixture f;
    // The formula makes the limits relative to the preset: with a preset of 200 and a high limit
    // of 15, relative mode shows 200 + 200 × 15% = 230.00 J, and the plain mode shows 15.00 %.
    f.limits->Standards()->Add(makeStandard(QStringLiteral("REL"), QStringLiteral("Relative"),
        {{QStringLiteral("ENGY"), 15, -15, QStringLiteral("X+(X*Y%)"), QStringLiteral("J")}}));
    auto energy = f.result->add(QStringLiteral("ENGY"));
    energy->SetPresetValue(Variant(200.0f));
    f.view->ShowTestResult(f.result);
    f.view->SetLimits(f.limits);
    for (bool relative : {false, true}) {
        f.view->SelectStandard(QStringLiteral("REL"), QStringLiteral("Relative"), relative);
        // The limit text is captured before the new reading so that the check after ShowTestResult
        // proves the reading leaves the operator's mode unchanged.
        const QString shown = f.cell(QStringLiteral("ENGY"), 2);
        energy->SetValue(Variant(201.0));
        energy->SetStatus(emsPassed);
        f.view->ShowTestResult(f.result);
        EXPECT_EQ(f.cell(QStringLiteral("ENGY"), 2), shown) << (relative ? "relative" : "as entered");
        EXPECT_EQ(shown, relative ? QStringLiteral("230.00 J") : QStringLiteral("15.00 %"));
    }
}

TEST(XChargeResultTest, NoResultEmptiesTheList)
{
    ListFixture f;
    f.result->add(QStringLiteral("ENGY"));
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.view->list()->topLevelItemCount(), 1);
    // A null result empties the list, unlike the grid, which keeps its last rows.
    f.view->ShowTestResult(nullptr);
    EXPECT_EQ(f.view->list()->topLevelItemCount(), 0);
}

TEST(XChargeResultTest, PressesBecomeMouseDownAndNeverItemClicked)
{
    ListFixture f;
    QList<QString> names;
    QList<int> buttons;
    // The handler gets the event name and the button as the first parameter; the right press comes
    // first and reports 2, the left press reports 1.
    f.view->SetObjectEventHandler([&](const QString& name, const VariantArray& params) {
        names << name;
        buttons << params.value(0).toInteger();
    });
    f.view->widget()->show();
    QTest::mousePress(f.view->list()->viewport(), Qt::RightButton, {}, QPoint(4, 4));
    QTest::mousePress(f.view->list()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    // Only two MouseDown events arrive: the list raises no ItemClicked for these presses.
    EXPECT_EQ(names, QList<QString>({QStringLiteral("MouseDown"), QStringLiteral("MouseDown")}));
    EXPECT_EQ(buttons, QList<int>({2, 1}));
}

// ---- grid view -------------------------------------------------------------------

namespace {

struct GridFixture {
    GridFixture()
    {
        // gfWaveRunning is a global shared by every grid, so each fixture starts from a known
        // value.
        gfWaveRunning = false;
        view = ComponentRuntime::instance().createAs<XTestResult>(QLatin1String(tarvoxclass::XTestResult));
        view->widget()->resize(600, 120);
        view->widget()->show();
        view->SetObjectEventHandler([this](const QString& name, const VariantArray&) { events << name; });
        result = std::make_shared<GuideResult>();
        // The boolean NSW measurement is the verdict the grid's two boxes store into.
        verdict = result->add(QStringLiteral("NSW"), QString(), evtBoolean);
    }
    // Cleared again so that a test that set the flag cannot let a later test accept clicks.
    ~GridFixture() { gfWaveRunning = false; }

    void clickColumn(int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTableWidget* grid = view->grid();
        // The column argument counts from 1 and is turned into the model's 0-based index in row 0;
        // clickColumn(2) presses model column 1.
        const QRect cell = grid->visualRect(grid->model()->index(0, column - 1));
        QTest::mousePress(grid->viewport(), button, {}, cell.center());
    }

    Ptr<XTestResult> view;
    Ptr<GuideResult> result;
    Ptr<CMeasurement> verdict;
    QList<QString> events;
};

} // namespace

TEST(XTestResultTest, UnjudgedResultShowsEmptyBoxes)
{
    GridFixture f;
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.view->grid()->item(0, 0)->text(), QStringLiteral("Caption of NSW"));
    // Unjudged, both boxes show image 0, and the caption of row 0 stays black.
    EXPECT_EQ(f.view->imageIndex(1, 2), 0);
    EXPECT_EQ(f.view->imageIndex(1, 3), 0);
    EXPECT_EQ(f.view->columnTag(2), QStringLiteral("NSW"));
    EXPECT_EQ(f.view->grid()->item(0, 0)->foreground().color(), QColor(Qt::black));
}

TEST(XTestResultTest, StoredVerdictIsDrawn)
{
    GridFixture f;
    // A false verdict lights box 3 (image 1) and turns the caption red; a true one lights box 2
    // and clears box 3.
    f.verdict->SetValue(Variant(false));
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.view->imageIndex(1, 2), 0);
    EXPECT_EQ(f.view->imageIndex(1, 3), 1);
    EXPECT_EQ(f.view->grid()->item(0, 0)->foreground().color(), QColor(255, 0, 0));
    f.verdict->SetValue(Variant(true));
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.view->imageIndex(1, 2), 1);
    EXPECT_EQ(f.view->imageIndex(1, 3), 0);
}

TEST(XTestResultTest, ClicksAreIgnoredUntilAWaveformWasPlayed)
{
    GridFixture f;
    f.view->ShowTestResult(f.result);
    // gfWaveRunning is still false, so the click neither stores a value nor raises an event.
    f.clickColumn(2);
    EXPECT_TRUE(f.verdict->Value().isEmpty());
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(XTestResultTest, LeftClickInABoxStoresAndMovesTheVerdict)
{
    GridFixture f;
    f.view->ShowTestResult(f.result);
    gfWaveRunning = true;
    // Column 2 stores true with a passed status; column 3 then stores false, marks it failed and
    // clears box 2.
    f.clickColumn(2);
    EXPECT_EQ(f.verdict->Value(), Variant(true));
    EXPECT_EQ(f.verdict->Status(), emsPassed);
    EXPECT_EQ(f.view->imageIndex(1, 2), 1);
    f.clickColumn(3);
    EXPECT_EQ(f.verdict->Value(), Variant(false));
    EXPECT_EQ(f.verdict->Status(), emsFailed);
    EXPECT_EQ(f.view->imageIndex(1, 2), 0);
    EXPECT_EQ(f.view->imageIndex(1, 3), 1);
    f.clickColumn(3);
    // Clicking an already lit box 3 still raises an event, so three clicks give three events.
    EXPECT_EQ(f.events.size(), 3);
    EXPECT_EQ(f.events.first(), QStringLiteral("ItemClicked"));
}

TEST(XTestResultTest, RightClicksAndOtherColumnsChangeNothing)
{
    GridFixture f;
    f.view->ShowTestResult(f.result);
    gfWaveRunning = true;
    // A right press, and left presses on column 1 and column 4 outside the two boxes, leave the
    // value empty, the status emsNone and the event list empty.
    f.clickColumn(2, Qt::RightButton);
    f.clickColumn(1);
    f.clickColumn(4);
    EXPECT_TRUE(f.verdict->Value().isEmpty());
    EXPECT_EQ(f.verdict->Status(), emsNone);
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(XTestResultTest, NoResultKeepsTheGridAndTheLastMeasurementWins)
{
    GridFixture f;
    f.result->add(QStringLiteral("ARR"), QString(), evtBoolean);
    f.view->ShowTestResult(f.result);
    EXPECT_EQ(f.view->columnTag(3), QStringLiteral("ARR"));
    EXPECT_EQ(f.view->grid()->rowCount(), 1);
    // A null result leaves the grid as it was, still showing the caption of ARR, the measurement
    // added last.
    f.view->ShowTestResult(nullptr);
    EXPECT_EQ(f.view->grid()->item(0, 0)->text(), QStringLiteral("Caption of ARR"));
}

TEST(ResultViewCells, ShowAThousandCharactersOfADescriptionOrUnitAtMostTheRestCutOff)
{
    // Drawn whole, a text of 8 MiB would cost the guide some 300 MB.
    const QString ellipsis(QChar(0x2026));
    // The lengths sit around the 1000-character limit on both sides, plus one very long text.
    for (const int length : {999, 1000, 1001, 8 * 1024 * 1024}) {
        SCOPED_TRACE(length);
        // Repeating the four-character pattern and cutting gives the exact length; 999 needs 250
        // repeats, i.e. 1000 characters, cut to 999.
        const QString text = QStringLiteral("n x ").repeated(length / 4 + 1).left(length);
        // Up to 1000 characters are shown whole; longer texts show the first 1000 and then U+2026.
        const QString shown = length <= 1000 ? text : text.left(1000) + ellipsis;
        ListFixture list;
        auto energy = list.result->add(QStringLiteral("ENGY"));
        energy->Initialize(QStringLiteral("ENGY"), text, QStringLiteral("J"), evtNumber);
        auto charge = list.result->add(QStringLiteral("CHTI"));
        // The unit is four characters shorter than the text. For a length of 1001, "5.3 " plus a
        // 997-character unit makes 1001 characters, cut to 1000 plus the ellipsis, which equals
        // "5.3 " + shown.mid(4) because the pattern repeats every four characters.
        charge->Initialize(QStringLiteral("CHTI"), QStringLiteral("Charge time"), text.mid(4), evtNumber);
        charge->SetValue(Variant(5.3));
        charge->SetStatus(emsPassed);
        list.view->ShowTestResult(list.result);
        EXPECT_EQ(list.cell(QStringLiteral("ENGY"), 0), shown);
        EXPECT_EQ(list.cell(QStringLiteral("CHTI"), 1), QStringLiteral("5.3 ") + shown.mid(4)) << "the reading with its unit";
        GridFixture grid;
        // The grid caption comes from the verdict's description and must be cut in the same way.
        grid.verdict->Initialize(QStringLiteral("NSW"), text, QString(), evtBoolean);
        grid.view->ShowTestResult(grid.result);
        EXPECT_EQ(grid.view->grid()->item(0, 0)->text(), shown);
    }
}

// ---- detail panel ----------------------------------------------------------------

TEST(XDetailedResultTest, ShowsTheCommentReadOnly)
{
    auto panel = ComponentRuntime::instance().createAs<ICustomControl>(QLatin1String(tarvoxclass::XDetailedResult));
    ASSERT_TRUE(panel);
    auto* detail = dynamic_cast<XDetailedResult*>(panel.get());
    EXPECT_EQ(detail->title()->text(), QStringLiteral("Comment"));
    auto result = std::make_shared<GuideResult>();
    result->comment = QStringLiteral("Paddles worn, replace before next service.");
    // A variant holding a GuideResult fills the read-only comment; the next call with a plain
    // string leaves the earlier comment in place.
    panel->Initialize(Variant(result));
    EXPECT_EQ(detail->comment()->toPlainText(), result->comment);
    EXPECT_TRUE(detail->comment()->isReadOnly());
    panel->Initialize(Variant(QStringLiteral("not a result")));
    EXPECT_EQ(detail->comment()->toPlainText(), result->comment);

    panel->SetLocked(true);
    // SetLocked(true) is accepted, yet Locked() still reads false.
    EXPECT_FALSE(panel->Locked());
    panel->SetVisible(false);
    EXPECT_FALSE(panel->Visible());
    panel->SetVisible(true);
    EXPECT_TRUE(panel->Visible());

    panel->hWnd()->resize(400, 300);
    EXPECT_EQ(detail->comment()->geometry().width(), 392); // 120 twips indent
    // Lower than the title: the comment's move is refused, the title is still placed.
    panel->hWnd()->resize(600, 5);
    // The title takes the new width less the same 8 pixels, while the comment keeps the 392 it had
    // at width 400.
    EXPECT_EQ(detail->title()->geometry().width(), 592);
    EXPECT_EQ(detail->comment()->geometry().width(), 392);
}
