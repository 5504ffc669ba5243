// The watch after error 8030: "[VER]" asked while the operator acts, as often as the
// proof that the analyser was switched off and on needs (see MAnswers::SwitchOffWatch).

#include <memory>

#include "MCommPrivate.h"
#include "SerialControl.h"
#include "platform/Clock.h"

namespace kelto::MComm {

using namespace detail;

namespace {

struct Watch {
    std::optional<MAnswers::SwitchOffWatch> seen;
    std::unique_ptr<ClockTimer> asking;
    QString device;
};

Watch& watch()
{
    static Watch state;
    return state;
}

// Whether the watch still looks at the analyser's device.
bool watching()
{
    Watch& w = watch();
    SerialControl& control = comm();
    return w.seen && control.PortOpen() && !control.Lost() && control.DevicePath() == w.device;
}

// Hands the watch the lines that came.
void feedWatch()
{
    Watch& w = watch();
    skipErrors([&] {
        Received& in = received();
        const int emptyBefore = in.emptyLinesEnded;
        readInput();
        in.tooLong.clear();
        const qint64 now = Clock::instance().nowMs();
        for (const Line& line : std::as_const(in.lines))
            w.seen->line(line, now);
        in.lines.clear();
        // Empty lines answer nothing, but show the analyser on.
        for (int empty = emptyBefore; empty < in.emptyLinesEnded; ++empty)
            w.seen->line(Line{QStringLiteral("\r\n"), LineShape::Blank}, now);
    });
}

void askWatched()
{
    // Noise that came before the ask (a power-on byte) joins no answer to it.
    Received& in = received();
    if (!MCommUtils::HasText(in.partial))
        in.dropPartial(in.partial.size());
    skipErrors([&] {
        sendRequest(module().msHandshake + QLatin1Char('\n'));
        watch().seen->asked(Clock::instance().nowMs());
    });
}

// Reads what came and asks "[VER]" once more, while the proof needs it.
void watchTick()
{
    Watch& w = watch();
    if (!watching())
        return;
    feedWatch();
    if (w.seen->askingNeeded(Clock::instance().nowMs()))
        askWatched();
}

} // namespace

void BeginWatch()
{
    Module& m = module();
    Watch& w = watch();
    EndWatch(false);
    m.mfLinkAbort = false;
    w.seen.emplace(m.miCommTimeOut);
    w.device = comm().DevicePath();
    if (m.miLinkState == lsClosed || !comm().PortOpen() || comm().Lost())
        return;
    skipErrors([] { readStaleInput(); });
    askWatched();
    // The first answer shows the analyser on before the operator acts.
    WaitWatch(Watched::Answering, m.miCommTimeOut, true);
    w.asking = Clock::instance().createTimer();
    w.asking->setCallback(watchTick);
    w.asking->start(w.seen->askEveryMs());
}

void AskWatch(bool whileNeeded)
{
    Watch& w = watch();
    if (!watching())
        return;
    feedWatch();
    if (whileNeeded && !w.seen->askingNeeded(Clock::instance().nowMs()))
        return;
    askWatched();
    if (w.asking)
        w.asking->start(w.seen->askEveryMs());
}

Watched WaitWatch(Watched goal, int milliseconds, bool untilLine)
{
    Module& m = module();
    Watch& w = watch();
    Clock& clock = Clock::instance();
    const qint64 until = clock.nowMs() + milliseconds;
    const int lines = w.seen ? w.seen->lines() : 0;
    while (true) {
        if (!watching())
            return Watched::Lost;
        if (m.mfLinkAbort)
            return Watched::Stopped;
        feedWatch();
        const qint64 now = clock.nowMs();
        const MAnswers::SwitchOffWatch::Seen seen = w.seen->seen(now);
        const Watched state = seen == MAnswers::SwitchOffWatch::Seen::AnsweringAgain ? Watched::AnsweringAgain
            : seen == MAnswers::SwitchOffWatch::Seen::Silent                         ? Watched::Silent
            : seen == MAnswers::SwitchOffWatch::Seen::Answering                      ? Watched::Answering
                                                                                     : Watched::NoAnswerYet;
        if (state == goal || state == Watched::AnsweringAgain || now >= until)
            return state;
        if (untilLine && w.seen->lines() != lines)
            return state;
        // The silence may have lasted long enough by the next ask.
        waitForInput(std::min<qint64>(until - now, w.seen->askEveryMs()));
    }
}

const MAnswers::SwitchOffWatch* Watching()
{
    return watch().seen ? &*watch().seen : nullptr;
}

bool EndWatch(bool forget)
{
    Watch& w = watch();
    w.asking.reset();
    if (!w.seen)
        return false;
    // The answers to the last asks of an analyser that answers are on their way:
    // read as they come, they are not counted as owed.
    Clock& clock = Clock::instance();
    const qint64 until = clock.nowMs() + module().miCommTimeOut;
    while (watching() && !module().mfLinkAbort && w.seen->seen(clock.nowMs()) == MAnswers::SwitchOffWatch::Seen::Answering
        && w.seen->unanswered() > 0 && clock.nowMs() < until) {
        waitForInput(until - clock.nowMs());
        feedWatch();
    }
    const bool again = w.seen->seen(clock.nowMs()) == MAnswers::SwitchOffWatch::Seen::AnsweringAgain;
    const int unanswered = w.seen->unanswered();
    const int stillOwed = w.seen->unansweredSinceSilence();
    w.seen.reset();
    if (again && forget) {
        // Switched off, it forgot what it held and the asks it did not take in; those
        // it may have got once on again, and has not answered yet, it may still answer.
        ForgetEarlierRequests();
        ledger().owe(module().msHandshake, stillOwed);
        return true;
    }
    ledger().unanswered(module().msHandshake, unanswered);
    return false;
}

} // namespace kelto::MComm
