/*
 * Runs the charge-time measurement: it shows the energy instructions plus a fourth step, then
 * counts down from five on the one-second wait timer, showing a standby popup at each tick. After
 * the countdown it keeps sending [CRG] to the link until a non-empty reply comes or the test is
 * aborted. An over-range reply reports a timeout and aborts. Any other reply that is not a banner
 * is stored as the single reading.
 */
#include "procedures/defibrillator/CTestChargeTime.h"

#include "framework/guide/FTarvoXTestGuide.h"
#include "platform/MessageBox.h"

namespace kelto {

QList<std::pair<QString, QString>> CTestChargeTime::measurementRows() const
{
    return {{QStringLiteral("CHTI"), QStringLiteral("20125::Charge Time")}};
}

Variant CTestChargeTime::GetInstructions()
{
    QStringList lines = energyInstructionLines(valueOr([this] { return presetEnergy(); }, 0.0f));
    lines << tr(QStringLiteral("20239::4. Wait for the countdown, then charge and discharge the defibrillator."));
    return linesVariant(lines);
}

void CTestChargeTime::showStandby()
{
    // The unit takes its plural suffix for every count but one, e.g. 1 second but 3 seconds.
    const QString ending = miCountDown == 1 ? QString() : tr(QStringLiteral("20201::s"));
    const QString text = tr(QStringLiteral("20171::Standby to initiate charge in %%1 second%%2"), {Variant(miCountDown), Variant(ending)});
    Guide().ShowPopup(QStringLiteral("TI:WAIT"), text, false);
}

void CTestChargeTime::CountDown()
{
    try {
        mfTimeUp = false;
        miCountDown = 5;
        showStandby();
        StartWaitTimer();
        // With miCountDown at 5 the popup shows 5, and the ticks show 4, 3, 2 and 1; the fifth
        // tick sets mfTimeUp, so the wait lasts about five seconds unless mfAbort ends it first.
        waitUntil([this] { return mfTimeUp || mfAbort; });
        StopWaitTimer();
    } catch (...) {
        // The error is captured first so the timer can be stopped before it is rethrown; otherwise
        // a tick could keep firing after the wait has failed.
        const PluginError error = currentError();
        StopWaitTimer();
        throw error;
    }
}

void CTestChargeTime::mfrmWaitTimer_Timer()
{
    --miCountDown;
    if (miCountDown > 0)
        showStandby();
    else
        mfTimeUp = true;
}

void CTestChargeTime::PerformMeasurement()
{
    Guide().SetActiveSteps({4});
    vti()->Wait(50);
    CountDown();
    if (mfAbort)
        return;
    const QString reply =
        pollHeldReading(QString::fromUtf8("20172::Start charge now\u2026 Followed by discharge"), [this] { return ReadChargeTime(); });
    // requestAbort sets mfAbort, so the store step below skips an over-range reply.
    if (isOverRange(reply)) {
        MsgBox(tr(QStringLiteral("20194::The Charge Time Test has timed out.  No data is available.")), mb::OKOnly | mb::Critical,
            tr(kResponseTitle));
        requestAbort();
    }
    if (!isBanner(reply) && !mfAbort)
        storeSingleReading(reply);
}

QString CTestChargeTime::ReadChargeTime()
{
    QString reply;
    // Each pass pumps events so that a Stop click or the link's own stop can set mfAbort;
    // otherwise an instrument that never answers would hold this loop forever.
    do {
        reply = replyText(vti()->SendCommand(QStringLiteral("[CRG]"), false));
        if (vti()->TestStop())
            requestAbort();
        pumpEvents();
    } while (reply.isEmpty() && !mfAbort);
    return reply;
}

} // namespace kelto
