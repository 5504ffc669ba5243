// The charge-time test from Start to the result handed to the host, against the
// simulated analyser in virtual time.

#include <cmath>

#include "procedures/defibrillator/CTestChargeTime.h"
#include "procedures/pacer_ecg/CTestWaveform.h"
#include "tests/procedures/DefibRunFixture.h"
#include "tests/procedures/ProcedureLimits.h"

namespace kelto::test {
namespace {

class ChargeTimeRun : public DefibRunFixture {
protected:
    void SetUp() override
    {
        DefibRunFixture::SetUp();
        // Charge times up to 15 s pass: a pass below is a judged one.
        limitTo(element, setup, QStringLiteral("CHTI"), 15, NAN);
    }

    Ptr<CTestChargeTime> element = makeTestElement<CTestChargeTime>();

    Ptr<CResultChargeTime> result() const { return query<CResultChargeTime>(element->Result()); }
    Variant chargeTime() const { return result()->FindMeasurement(QStringLiteral("CHTI"))->Value(); }
};

TEST_F(ChargeTimeRun, countsDownFiveSecondsThenStoresTheAnalysersChargeTime)
{
    sim::Scenario scenario;
    scenario.readings[QStringLiteral("CRG")] = QStringLiteral("7.4");
    scenario.dischargeAfterMs = 3000;
    analyser(scenario);
    qint64 startedAt = 0;
    qint64 firstPollAt = -1;
    QObject::connect(sim.get(), &sim::TarvoSimulator::commandReceived, [&](const QString& word) {
        if (word == QLatin1String("CRG") && firstPollAt < 0)
            firstPollAt = Clock::instance().nowMs();
    });
    // What the popup says, each text once with the instruction steps marked beside it,
    // until it asks for the charge.
    QStringList said;
    QStringList marked;
    bool stopItemEnabled = false;
    then([&] {
        startedAt = Clock::instance().nowMs();
        start();
    });
    then(
        [&] {
            const QString text = popupText();
            if (!text.isEmpty() && (said.isEmpty() || said.last() != text)) {
                said << text;
                QStringList steps;
                for (const int step : instructionPane(*element).activeSteps())
                    steps << QString::number(step);
                marked << steps.join(QLatin1Char(','));
            }
            stopItemEnabled = stopItemEnabled || (running() && toolbar()->button(guidebutton::Stop)->isEnabled());
            return text.startsWith(QStringLiteral("Start charge"));
        },
        [] {});
    then([&] { return idle(); }, [&] { next(); });
    perform(element);

    const QString standby = QStringLiteral("Standby to initiate charge in %1");
    EXPECT_EQ(said.mid(said.indexOf(standby.arg(QStringLiteral("5 seconds")))),
        QStringList({standby.arg(QStringLiteral("5 seconds")), standby.arg(QStringLiteral("4 seconds")), standby.arg(QStringLiteral("3 seconds")),
            standby.arg(QStringLiteral("2 seconds")), standby.arg(QStringLiteral("1 second")),
            QString::fromUtf8("Start charge now\u2026 Followed by discharge")}));
    // Step 4 is marked while the count-down asks the operator to wait, and no step once it asks for the charge.
    EXPECT_EQ(marked.mid(said.indexOf(standby.arg(QStringLiteral("5 seconds")))), QStringList({"4", "4", "4", "4", "4", ""}));
    EXPECT_FALSE(stopItemEnabled) << "Stop is the main button's while the run lasts";
    ASSERT_TRUE(result());
    EXPECT_EQ(chargeTime(), Variant(7.4));
    EXPECT_EQ(result()->Status(), emsPassed);
    EXPECT_GE(firstPollAt - startedAt, 5000);
    EXPECT_LT(firstPollAt - startedAt, 7000);
    ASSERT_EQ(setup->finished().size(), 1);
    EXPECT_EQ(setup->finished().front(), element);
    EXPECT_EQ(setup->navigations(), QList<std::int32_t>{etnNext});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(sim->commands().contains(QStringLiteral("Q"))) << "the channel is closed after the run";
}

TEST_F(ChargeTimeRun, closingTheGuideMidRunAsksToAbortAndOnlyAConfirmedCloseEndsTheRun)
{
    sim::Scenario scenario;
    scenario.dischargeAfterMs = -1; // the operator never fires
    analyser(scenario);
    QList<int> answers{mb::No, mb::Yes};
    QStringList asked;
    setMessageBoxHandler([&](const MessageBoxRequest& request) {
        asked << request.prompt;
        return answers.isEmpty() ? mb::Yes : answers.takeFirst();
    });
    bool openAfterDeclined = false;
    bool stillRunning = false;
    then([&] { start(); });
    then([&] { return sim->commands().contains(QStringLiteral("CRG")); }, [&] { element->guide()->window()->close(); });
    then([&] { return asked.size() == 1; },
        [&] {
            openAfterDeclined = element->guide()->window()->isVisible();
            stillRunning = running();
            element->guide()->window()->close();
        });
    perform(element);

    EXPECT_EQ(asked.size(), 2) << "each close asks first";
    EXPECT_TRUE(openAfterDeclined) << "a declined close leaves the window";
    EXPECT_TRUE(stillRunning) << "and the run goes on";
    // Confirmed, the close is the Abort item: the run stops, its result is dropped.
    EXPECT_TRUE(element->runFlags().abort);
    EXPECT_EQ(setup->navigations(), QList<std::int32_t>{etnAbort});
    EXPECT_FALSE(element->Result());
    EXPECT_TRUE(setup->finished().isEmpty());
}

TEST_F(ChargeTimeRun, stopDuringTheCountDownSendsNoPollAndFinishesNothing)
{
    analyser();
    then([&] { start(); });
    then([&] { return Clock::instance().nowMs() > 2500; }, [&] { stop(); });
    then([&] { return idle(); }, [&] { previous(); });
    perform(element);

    EXPECT_FALSE(sim->commands().contains(QStringLiteral("CRG")));
    EXPECT_TRUE(element->runFlags().abort);
    ASSERT_TRUE(result());
    EXPECT_EQ(result()->Status(), emsNone);
    EXPECT_TRUE(chargeTime().isEmpty() || chargeTime().isNull());
    EXPECT_TRUE(setup->finished().isEmpty());
}

TEST_F(ChargeTimeRun, overRangeReplyIsReportedAndNothingIsStored)
{
    // The analyser's banner in place of the charge time is dropped without a word. Come
    // late, it is the link's word that this model lacks the test: the run ends as a
    // stopped one.
    const struct {
        const char* fault;
        const char* box; // the one box shown
        int icon;
        bool ended;
    } rows[] = {
        {"over=CRG", "The Charge Time Test has timed out.  No data is available.", mb::Critical, true},
        {"banner=0:CRG", nullptr, 0, false},
        {"banner=1500:CRG", "This test is not supported on this model of the Tarvo", mb::Information, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        sim::Scenario scenario = withFault(QLatin1String(row.fault));
        scenario.dischargeAfterMs = 0;
        analyser(scenario);
        boxes.clear();
        bool offered = false;
        then([&] { start(); });
        then([&] { return idle(); },
            [&] {
                offered = nextOffered();
                previous();
            });
        perform(element);

        ASSERT_EQ(boxes.size(), row.box ? 1u : 0u);
        EXPECT_TRUE(chargeTime().isEmpty());
        EXPECT_EQ(element->runFlags().abort, row.ended);
        EXPECT_EQ(offered, !row.ended);
        EXPECT_EQ(result()->Status(), emsNone);
        EXPECT_TRUE(setup->finished().isEmpty());
        if (!row.box)
            continue;
        EXPECT_EQ(boxes.front().prompt, QLatin1String(row.box));
        EXPECT_EQ(boxes.front().icon(), row.icon);
        EXPECT_EQ(boxes.front().title, QStringLiteral("Kelto Plug-In Tarvo response"));
    }
}

TEST_F(ChargeTimeRun, missingAnalyserEndsOnlyTheRunWithoutAnElementBox)
{
    // No simulator: port 1 leads nowhere.
    then([&] { start(); });
    then([&] { return idle(); }, [&] { previous(); });
    perform(element);

    EXPECT_EQ(boxesContaining(QStringLiteral("Error #")), 0);
    EXPECT_FALSE(element->runFlags().started);
    EXPECT_FALSE(element->runFlags().busy);
    EXPECT_TRUE(setup->finished().isEmpty());
}

TEST_F(ChargeTimeRun, aRepeatKeepsTheEvaluatedResultUntilItsOwnReadingAndAbortGivesItBack)
{
    sim::Scenario scenario;
    scenario.dischargeAfterMs = 0;
    analyser(scenario);
    then([&] { start(); });
    then([&] { return idle(); }, [&] { next(); });
    perform(element);
    const auto first = element->Result();
    ASSERT_EQ(first->Status(), emsPassed);
    const Variant firstTime = chargeTime();

    // Stopped before its reading: the result stays, and Next keeps it.
    then([&] { repeat(); });
    then([&] { return running(); }, [&] { stop(); });
    then([&] { return idle(); }, [&] { next(); });
    perform(element);
    EXPECT_EQ(element->Result(), first);
    EXPECT_EQ(chargeTime(), firstTime);
    EXPECT_EQ(setup->finished().size(), 1) << "the stopped second run is not handed over";

    // A reading of its own replaces it; Abort drops that reading and gives the earlier back.
    sim->scenario().readings[QStringLiteral("CRG")] = QStringLiteral("9.9");
    Variant repeated;
    then([&] { repeat(); });
    then([&] { return runOver(); },
        [&] {
            repeated = chargeTime();
            click(guidebutton::Abort);
        });
    perform(element);
    EXPECT_EQ(repeated, Variant(9.9));
    EXPECT_EQ(element->Result(), first);
    EXPECT_EQ(chargeTime(), firstTime);
    EXPECT_EQ(result()->Status(), emsPassed);
    EXPECT_EQ(setup->finished().size(), 1);
}

TEST_F(ChargeTimeRun, notApplicableWithoutARunFinishesWithStatusThree)
{
    then([&] { click(guidebutton::NotApplicable); });
    perform(element);
    EXPECT_EQ(element->Result()->Status(), emsNotApplicable);
    EXPECT_EQ(setup->finished().size(), 1);
    EXPECT_EQ(setup->navigations(), QList<std::int32_t>{etnNext});
}

TEST_F(ChargeTimeRun, skipAfterACompletedRunRemovesTheResult)
{
    sim::Scenario scenario;
    scenario.dischargeAfterMs = 0;
    analyser(scenario);
    then([&] { start(); });
    then([&] { return idle(); }, [&] { click(guidebutton::Skip); });
    perform(element);
    EXPECT_EQ(boxesContaining(QStringLiteral("Skipping removes the result of this test from the sequence: passed.")), 1) << "asked first";
    EXPECT_EQ(element->Result(), nullptr);
    EXPECT_TRUE(setup->finished().isEmpty());
    EXPECT_EQ(setup->navigations(), QList<std::int32_t>{etnSkip});
}

TEST_F(ChargeTimeRun, refusedPerformShowsNoGuideAndChangesNothing)
{
    setup->setQueryPerformAnswer(false);
    bool guideShown = false;
    CTestElementFrame::setGuideObserver([&](CTestElementFrame&, FTarvoXTestGuide&) { guideShown = true; });
    element->Perform(setup);
    EXPECT_FALSE(guideShown);
    EXPECT_EQ(element->Result(), nullptr);
}

TEST_F(ChargeTimeRun, theChargePromptComesOnceTheLastCopyOfTheRequestIsOut)
{
    // The analyser owes nothing, or the link still counts answers to requests it
    // stopped waiting for (a run stopped while its charge time waited, once or twice;
    // a wave's stop given up), and "[CRG]" goes out once for each and once more. The
    // analyser forgets what it held at the quit, so only the copies answer the
    // discharge. The operator charges and discharges the moment the prompt shows:
    // with one copy it comes first, then the request; with several, once the last is
    // in, so that the charge time is read.
    const struct {
        const char* what;
        int stoppedRuns;
        bool stopGivenUp;
        int copies;
    } rows[] = {
        {"nothing owed", 0, false, 1},
        {"a run stopped while its charge time waited", 1, false, 2},
        {"two runs stopped so", 2, false, 4},
        {"a wave's stop given up", 0, true, 2},
    };
    const QString prompt = QString::fromUtf8("Start charge now\u2026");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sim::Scenario scenario = withFault(QStringLiteral("held=drop"), row.stopGivenUp ? withFault(QStringLiteral("no-reply=WSP")) : sim::Scenario{});
        scenario.dischargeAfterMs = -1;
        scenario.readings[QStringLiteral("CRG")] = QStringLiteral("7.4");
        analyser(scenario);
        element = makeTestElement<CTestChargeTime>();
        limitTo(element, setup, QStringLiteral("CHTI"), 15, NAN);
        for (int run = 0; run < row.stoppedRuns; ++run) {
            const qsizetype asked = sim->commands().count(QStringLiteral("CRG"));
            then([&] { start(); });
            then([&] { return sim->commands().count(QStringLiteral("CRG")) > asked; }, [&] { stop(); });
            then([&] { return idle(); }, [&] { previous(); });
            perform(element);
        }
        if (row.stopGivenUp) {
            auto wave = makeTestElement<CTestNormalSinus>();
            then([&] { start(); });
            then([&] { return sim->commands().contains(QStringLiteral("WSP")) && runOver(); }, [&] { previous(); });
            perform(wave);
        }
        sim->clearLog();
        boxes.clear();
        PromptedDischarge operatorAtPrompt(*this, QStringLiteral("CRG"), prompt);
        then([&] { start(); });
        then([&] { return operatorAtPrompt.discharged() && idle(); }, [&] { next(); });
        perform(element);

        EXPECT_EQ(sim->commands().count(QStringLiteral("CRG")), row.copies);
        EXPECT_EQ(operatorAtPrompt.copiesAtPrompt, row.copies > 1 ? row.copies : 0) << "copies on the wire when the prompt showed";
        EXPECT_EQ(chargeTime(), Variant(7.4));
        EXPECT_EQ(result()->Status(), emsPassed);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().prompt.toStdString());
    }
}

} // namespace
} // namespace kelto::test
