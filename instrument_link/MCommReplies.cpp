// Which line answers which request: a command answered at once takes its reply, a
// held reading the value k+1 lines read alike (see MAnswers::HeldReading), and error
// 8030 says what the link saw where no line can be taken.

#include "MCommPrivate.h"
#include "SerialControl.h"
#include "platform/Clock.h"
#include "platform/EscapedText.h"

namespace kelto::MComm::detail {

namespace {

// Whether a command answered at once takes the line for its reply: "[VER]" a
// version (a number), a waveform command or stop the acknowledgement it went out
// for, any other command any text. An acknowledgement owed by an earlier command,
// noise, and a line noise broke are no reply.
bool repliesTo(const QString& command, const Line& line)
{
    if (line.stale || line.shape == LineShape::Blank || line.shape == LineShape::Broken)
        return false;
    if (MCommUtils::IsAcknowledged(command))
        return line.ownAck;
    if (line.owedAck)
        return false;
    if (MCommUtils::CommandWord(command) == QLatin1String("[VER]"))
        return line.shape == LineShape::Reading;
    return true;
}

// A line that may be the reply all the same, should no other come within the reply
// time-out: an acknowledgement in the other form than seen so far, or a version an
// acknowledgement owed took, which may never come.
bool mayReply(const QString& command, const Line& line)
{
    if (line.stale)
        return false;
    if (MCommUtils::IsAcknowledged(command))
        return line.otherForm;
    return line.owedAck && line.shape == LineShape::Reading && MCommUtils::CommandWord(command) == QLatin1String("[VER]");
}

} // namespace

QString quoted(const QString& text)
{
    return quotedValue(MCommUtils::EscapeTraffic(text));
}

// No reading is taken: the message says what the link saw. Line noise and a line
// begun before the request went out are named as such; earlier requests only where
// the link stopped waiting for some, since only switching the analyser off makes it
// forget them.
[[noreturn]] void raiseUncertain(const QString& command, const MAnswers::HeldReading& held)
{
    const int earlier = held.earlierAnswers();
    const bool named = !ledger().earlierNames().isEmpty();
    const QString owed = QStringLiteral("the analyser may still send %1 that the link stopped waiting for").arg(EarlierAnswersText(earlier));
    const QString forgets = QStringLiteral(" Switched off, the analyser forgets them.");
    QString seen;
    if (!held.unreadLines().isEmpty()) {
        using Unread = MAnswers::HeldReading::Unread;
        const MAnswers::HeldReading::UnreadLine line = held.unreadLines().first();
        const QString which = held.linesSeen() > 1 ? QStringLiteral("a line that came") : QStringLiteral("the line that came");
        seen = line.why == Unread::Broken
            ? QStringLiteral("line noise broke %1, %2, with %3").arg(which, quoted(line.text), MCommUtils::BreakOf(line.text))
            : QStringLiteral("%1, %2, began before the request went out").arg(which, quoted(line.text));
    }
    QString why;
    if (held.tooMany()) {
        why = QStringLiteral("%1, more than the link sends the command again for (%2).").arg(owed).arg(MCommUtils::kMaxEarlierAnswers) + forgets;
    } else if (earlier > 0 && named) {
        why = (seen.isEmpty() ? owed + QStringLiteral(", and the lines that came do not show which one is the reading.")
                              : seen + QStringLiteral(", and ") + owed + QStringLiteral(", so the lines that came do not show which one is the reading."))
            + forgets;
    } else if (earlier > 0) {
        // Only an acknowledgement that came as a word is counted: the word may have
        // been a status of the analyser's own, its answer still to come as a number.
        why = (seen.isEmpty() ? QStringLiteral("an acknowledgement that came as a word may have been a status of the analyser's own, "
                                               "its answer still to come as a number")
                              : seen)
            + QStringLiteral(", so the lines that came do not show which one is the reading.");
    } else if (!seen.isEmpty()) {
        why = seen + QStringLiteral(", so it is no reading.");
    } else {
        why = QStringLiteral("the lines that came do not read alike, so they do not show which one is the reading.");
    }
    raiseError(MCommUtils::kReplyUncertain, source(),
        QStringLiteral("No reading was taken for %1 on %2: %3 Switch it off, leave it off for at least %4 s, then press OK.")
            .arg(command.trimmed(), comm().DisplayName(), why)
            .arg(MAnswers::SwitchOffWatch(module().miCommTimeOut).leaveOffSeconds()));
}

// Waits for the reply of a command answered at once, until the link is aborted or
// lost, the line outgrows the bound, or the deadline (when not negative) passes. A
// line passed by (a status before the version) is kept in `passed`. A line that may
// be the reply is taken once nothing else came for the reply time-out, or when the
// deadline passes; an abort hands it on too, as what came. `arrivedAt`: when the
// reply taken came.
WaitEnd collectReply(const QString& command, Line& reply, std::int16_t& chunks, qint64 deadline, QString* passed, qint64* arrivedAt)
{
    Module& m = module();
    SerialControl& control = comm();
    Clock& clock = Clock::instance();
    Received& in = received();
    std::optional<Line> maybe;
    qint64 maybeUntil = -1;
    qint64 maybeAt = -1;
    const auto took = [&](qint64 at) {
        if (arrivedAt)
            *arrivedAt = at;
    };
    const bool versionAsked = MCommUtils::CommandWord(command) == QLatin1String("[VER]");
    while (true) {
        if (control.ReceivedCount() > 0 && readInput())
            ++chunks;
        while (!in.lines.isEmpty()) {
            const Line line = in.lines.takeFirst();
            if (repliesTo(command, line)) {
                reply = line;
                took(clock.nowMs());
                return WaitEnd::Complete;
            }
            if (!maybe && mayReply(command, line)) {
                maybe = line;
                maybeAt = clock.nowMs();
                maybeUntil = maybeAt + m.miCommTimeOut;
            }
            if (passed && passed->isEmpty() && !line.owedAck && !line.stale)
                *passed = line.text;
        }
        if (outgrown())
            return overflowed();
        if (m.mfLinkAbort) {
            if (maybe) {
                reply = *maybe;
                took(maybeAt);
            }
            return WaitEnd::Aborted;
        }
        if (control.Lost())
            return WaitEnd::Lost;
        qint64 until = !maybe ? deadline : deadline < 0 ? maybeUntil : std::min(deadline, maybeUntil);
        // A version that is still arriving is waited for, so that what it is can be told.
        if (versionAsked && !in.partial.isEmpty() && until >= 0)
            until = std::max(until, control.LastArrivalMs() + m.miCommTimeOut);
        qint64 remaining = 60000;
        if (until >= 0) {
            remaining = until - clock.nowMs();
            if (remaining <= 0 && maybe) {
                reply = *maybe;
                took(maybeAt);
                return WaitEnd::Complete;
            }
            if (remaining <= 0)
                return WaitEnd::TimedOut;
        }
        waitForInput(remaining);
    }
}

// Takes a held reading as its decision says (see MAnswers::HeldReading), telling
// the operator what came that the link cannot read while it goes on waiting.
WaitEnd takeHeldReading(const QString& command, MAnswers::HeldReading& held)
{
    Module& m = module();
    SerialControl& control = comm();
    Clock& clock = Clock::instance();
    Received& in = received();
    bool told = false;
    bool toldStray = false;
    const auto tell = [](const QString& text) {
        if (notice())
            notice()(text);
    };
    Exchange& exchange = exchangeState();
    while (true) {
        if (control.ReceivedCount() > 0)
            readInput();
        while (!in.lines.isEmpty()) {
            const MAnswers::HeldReading::Step step = held.line(in.lines.takeFirst(), clock.nowMs());
            if (step == MAnswers::HeldReading::Step::Take) {
                m.msResults = MCommUtils::ReplyOf(held.taken().text);
                return WaitEnd::Complete;
            }
            if (step == MAnswers::HeldReading::Step::Uncertain)
                raiseUncertain(command, held);
        }
        if (outgrown())
            return overflowed();
        if (m.mfLinkAbort)
            return WaitEnd::Aborted;
        if (control.Lost())
            return WaitEnd::Lost;
        const qint64 now = clock.nowMs();
        if (held.deadline() >= 0 && now >= held.deadline() && held.quiet(now) == MAnswers::HeldReading::Step::Uncertain)
            raiseUncertain(command, held);
        // The analyser may release the reading once the last copy is on the wire.
        qint64 wake = held.deadline();
        if (exchange.releaseAt >= 0) {
            if (now >= exchange.releaseAt)
                tellRelease();
            else
                wake = wake < 0 ? exchange.releaseAt : std::min(wake, exchange.releaseAt);
        }
        // What the line has held quiet for the reply time-out is all that came.
        const qint64 quietAt = control.LastArrivalMs() + m.miCommTimeOut;
        if (!in.partial.isEmpty()) {
            // Told once the line is quiet, or at once when more lines ended so follow.
            const MCommUtils::OtherLineEnd other = MCommUtils::LineEndedOtherwise(in.partial);
            if (!other.end.isEmpty() && (other.more || now >= quietAt))
                raiseError(MCommUtils::kLinesUnread, source(), MCommUtils::OtherLineEndText(control.DisplayName(), command.trimmed(), other));
            // Text that noise broke and no line end followed is a line all the same.
            if (now >= quietAt && MCommUtils::HasText(in.partial) && MCommUtils::ShapeOf(in.partial) == LineShape::Broken) {
                lineEnded(in.partial);
                in.dropPartial(in.partial.size());
                continue;
            }
            if (now < quietAt)
                wake = wake < 0 ? quietAt : std::min(wake, quietAt);
        }
        if (!told && !held.unknownLine().isEmpty()) {
            const qint64 tellAt = held.unknownAt() + m.miCommTimeOut;
            if (now >= tellAt) {
                told = true;
                tell(QStringLiteral("The analyser on %1 sent %2, which is no reading; the link goes on waiting for the reading of %3.")
                         .arg(control.DisplayName(), quoted(held.unknownLine()), command.trimmed()));
            } else {
                wake = wake < 0 ? tellAt : std::min(wake, tellAt);
            }
        }
        if (!toldStray && !held.strayLine().isEmpty()) {
            toldStray = true;
            tell(QStringLiteral("The analyser on %1 sent %2, which may be a late answer to an earlier request%3; the link goes on "
                                "waiting for the reading of %4.")
                     .arg(control.DisplayName(), quoted(held.strayLine()), held.strayNames(), command.trimmed()));
        }
        waitForInput(wake < 0 ? 60000 : std::max<qint64>(0, wake - now));
    }
}

} // namespace kelto::MComm::detail
