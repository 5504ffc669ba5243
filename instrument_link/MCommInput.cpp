// Reading and framing what the analyser sends: each line that ends is counted by its
// shape and handed on; noise that stands alone, and input that came before a
// request, join no reply.

#include "MCommPrivate.h"
#include "SerialControl.h"
#include "platform/Clock.h"

namespace kelto::MComm::detail {

namespace {

// A line begun, its CR aside: the first half of its line end may be in.
qsizetype partialLength()
{
    const QString& partial = received().partial;
    return partial.size() - (partial.endsWith(QLatin1Char('\r')) ? 1 : 0);
}

} // namespace

// Sends a request that gets an answer; `awaited`: the acknowledged command of the
// exchange under way.
void sendRequest(const QString& text, bool awaited)
{
    SerialControl& control = comm();
    if (control.PortOpen())
        ledger().sent(text, awaited, Clock::instance().nowMs());
    control.Output(text);
}

void lineEnded(const QString& text)
{
    Received& in = received();
    const bool stale = std::exchange(in.partialIsStale, false);
    ++in.linesEnded;
    if (text.size() > MCommUtils::kMaxReplyLength + 2) {
        // No reply is this long: it joins nothing and lowers nothing.
        in.tooLong = text;
        return;
    }
    const Line line = ledger().seen(text, stale);
    if (line.shape != LineShape::Blank)
        in.lines.append(line);
    else
        ++in.emptyLinesEnded;
}

void requestGoesOut()
{
    Received& in = received();
    in.linesAtRequest = in.linesEnded;
    in.emptyLinesAtRequest = in.emptyLinesEnded;
}

// Reads what the port holds; each line that ends is counted by its shape and handed
// on, unless it is noise or began before the running request went out. True when
// something came.
bool readInput()
{
    Received& in = received();
    bool came = false;
    for (const SerialControl::Arrival& piece : comm().TimedInput()) {
        came = came || !piece.text.isEmpty();
        // What came with no text before the line went quiet was a transmission of its
        // own; text that follows begins a line of its own.
        if (!in.partial.isEmpty() && piece.atMs - in.partialAt.last() >= kOwnTransmissionQuietMs && !MCommUtils::HasText(in.partial))
            in.dropPartial(in.partial.size());
        in.append(piece.text, piece.atMs);
        in.charactersIn += piece.text.size();
    }
    qsizetype start = 0;
    for (qsizetype end = MCommUtils::AnalyserLineEnd(in.partial); end >= 0; end = MCommUtils::AnalyserLineEnd(in.partial, start)) {
        lineEnded(in.partial.mid(start, end - start));
        start = end;
    }
    in.dropPartial(start);
    return came;
}

// Input that came before a request goes out answers nothing sent from here on: its
// lines are counted and dropped, and so is the line begun, when it ends, unless it
// holds no text so far (noise before a request costs nothing). Text before a lone
// line end in it can join no reply: it is dropped now, so that no reply joins it.
void readStaleInput()
{
    readInput();
    Received& in = received();
    in.lines.clear();
    in.tooLong.clear();
    // A CR at the end may be the first half of a line end still on its way, unless
    // the line has been quiet since for longer than a byte takes.
    const bool quiet = Clock::instance().nowMs() - comm().LastArrivalMs() >= kByteQuietMs;
    qsizetype doomed = -1;
    for (qsizetype i = 0; i < in.partial.size(); ++i) {
        const QChar c = in.partial[i];
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && (quiet || i + 1 < in.partial.size())))
            doomed = i;
    }
    in.dropPartial(doomed + 1);
    if (!MCommUtils::HasText(in.partial))
        in.dropPartial(in.partial.size());
    else
        in.partialIsStale = true;
}

// A line that outgrew the bound is dropped, and its rest with it when it ends.
WaitEnd overflowed()
{
    Received& in = received();
    in.refused = in.tooLong.isEmpty() ? in.partial : std::exchange(in.tooLong, QString());
    if (partialLength() > MCommUtils::kMaxReplyLength) {
        in.dropPartial(in.partial.size());
        in.partialIsStale = true;
    }
    return WaitEnd::Overflow;
}

bool outgrown()
{
    return !received().tooLong.isEmpty() || partialLength() > MCommUtils::kMaxReplyLength;
}

// Before the port closes, what came is read and counted. A line begun stays: its
// rest may come once the port is open again.
void settleInput()
{
    if (comm().PortOpen())
        skipErrors([] {
            readInput();
            received().lines.clear();
        });
}

bool waitForInput(qint64 remaining)
{
    Module& m = module();
    SerialControl& control = comm();
    return Clock::instance().wait(remaining, [&] { return m.mfLinkAbort || control.Lost() || control.ReceivedCount() > 0; });
}

} // namespace kelto::MComm::detail
