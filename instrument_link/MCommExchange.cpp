// One exchange: the state machine, the send step (the pause, the copies of a held
// reading, "[HDR]") and the receive step (the reply taken, a late banner, the resent
// waveform command), and what stays owed when an exchange ends without its answer.

#include <cmath>

#include "MCommPrivate.h"
#include "SerialControl.h"
#include "platform/Clock.h"
#include "platform/ComponentRuntime.h"
#include "platform/MessageBox.h"
#include "platform/interfaces/HostServices.h"

namespace kelto::MComm {

namespace detail {

namespace {

const QString kStopWaveCommand = QStringLiteral("[WSP]\r");

bool headerFollows(const QString& command)
{
    return (takesHeader(command) && module().miHeaderOff == 0) || command.startsWith(QLatin1String("[PR"));
}

// After an exchange: a command that went out and whose answer was not taken.
void noteUnanswered()
{
    Module& m = module();
    if (!m.mfUnanswered)
        return;
    m.mfUnanswered = false;
    const QString& command = m.msPendingCommand;
    ledger().unanswered(command, std::max<int>(1, m.miCopies));
    // Stopped after the waveform command went out: the analyser may be playing the
    // waveform already.
    if (MCommUtils::IsWaveCommand(command) && m.mfLinkAbort)
        m.mfStopWave = true;
}

void showNotSupported()
{
    Module& m = module();
    QString text = QStringLiteral("This test is not supported on this model of the Tarvo");
    QString title = QStringLiteral("Kelto Plug-In Tarvo response");
    skipErrors([&] {
        auto translator = ComponentRuntime::instance().createAs<ITextTranslator>(QLatin1String(hostclass::TextTranslator));
        text = translator->Translate(QStringLiteral("TarvoX"), QStringLiteral("20193::This test is not supported on this model of the Tarvo"));
        title = translator->Translate(QStringLiteral("TarvoX"), QStringLiteral("20192::Kelto Plug-In Tarvo response"));
    });
    MsgBox(text, mb::OKOnly | mb::Information, title);
    m.mfLinkAbort = true;
    m.mfNotSupported = true;
}

// One exchange; whatever ends it, a command whose answer was not taken is noted.
std::int16_t exchange()
{
    Module& m = module();
    m.mfUnanswered = false;
    try {
        const std::int16_t state = ProcessEvent(leSend);
        noteUnanswered();
        return state;
    } catch (...) {
        noteUnanswered();
        throw;
    }
}

} // namespace

void sendStep()
{
    Module& m = module();
    SerialControl& control = comm();
    bool ignored = false;
    const QString& command = m.msPendingCommand;
    Exchange& exchange = exchangeState();
    exchange.releaseAt = -1;
    // A held reading that goes out once may be released from now on, as ever; one
    // that goes out several times only once the last copy is on the wire, so that a
    // discharge cannot come before it.
    const bool held = MCommUtils::ReleaseOf(command) != Release::AtOnce;
    // An acknowledgement comes at once: within the reply time-out, or the time a
    // waveform command's answer may take and still be in time.
    const int acknowledgedWithinMs = std::max(m.miCommTimeOut, kLateReplyMs);
    if (held) {
        // As they will stand once the pause is over: nothing goes out meanwhile.
        attempt(ignored, [&] { readInput(); });
        ledger().acknowledgementsSettled(Clock::instance().nowMs() + kSendPauseMs, acknowledgedWithinMs);
    }
    const bool releasedFirst = held && ledger().readingsThatMayCome() == 0;
    if (releasedFirst)
        tellRelease();
    pause(kSendPauseMs);
    attempt(ignored, [&] { readStaleInput(); });
    requestGoesOut();
    ledger().acknowledgementsSettled(Clock::instance().nowMs(), acknowledgedWithinMs);
    exchange.held.reset();
    exchange.noAckOwed = ledger().noAckOwed();
    exchange.nothingOwed = ledger().nothingOwed();
    m.miCopies = 0;
    int copies = 1;
    if (held) {
        exchange.held.emplace(ledger(), command, m.miCommTimeOut);
        // Each reading that may still come costs a copy of the command.
        if (exchange.held->tooMany())
            raiseUncertain(command, *exchange.held);
        copies = exchange.held->copies();
    }
    const bool acknowledged = MCommUtils::IsAcknowledged(command);
    qsizetype onTheWire = 0;
    for (int copy = 0; copy < copies; ++copy) {
        attempt(ignored, [&] {
            sendRequest(command, acknowledged);
            ++m.miCopies;
            onTheWire += command.size();
        });
        if (headerFollows(command))
            attempt(ignored, [&] {
                control.Output(QStringLiteral("[HDR]\r"));
                onTheWire += 6;
            });
    }
    m.mfUnanswered = m.miCopies > 0;
    if (held && !releasedFirst && m.miCopies > 0)
        exchange.releaseAt = Clock::instance().nowMs() + static_cast<qint64>(std::ceil(onTheWire * kByteWireMs));
}

void receiveStep()
{
    Module& m = module();
    Clock& clock = Clock::instance();
    const QString command = m.msPendingCommand;
    const bool stopWave = command.startsWith(QLatin1String("[WS"));
    const bool timed = takesHeader(command) || command.startsWith(QLatin1String("[PR"));
    Exchange& exchange = exchangeState();

    m.msResults.clear();
    m.miChunkCount = 0;
    m.mfTimerFired = false;
    const qint64 start = clock.nowMs();
    Line reply;
    qint64 repliedAt = -1;
    const WaitEnd end = exchange.held ? takeHeldReading(command, *exchange.held)
                                      : collectReply(command, reply, m.miChunkCount, stopWave ? start + kStopWaveGiveUpMs : -1, nullptr, &repliedAt);
    if (end == WaitEnd::Complete) {
        m.mfUnanswered = false;
        if (exchange.held) {
            ledger().heldReadingTaken(command, m.miCopies, exchange.held->taken());
        } else {
            if (reply.otherForm)
                ledger().otherFormTaken(reply);
            m.msResults = MCommUtils::ReplyOf(reply.text);
            ledger().replyTaken(command, reply, exchange.noAckOwed, exchange.nothingOwed);
        }
    } else if (end == WaitEnd::Aborted && reply.otherForm) {
        // Stopped after a line that may be its acknowledgement came: it is taken for
        // it, so that the stop's own is not taken for this one. The wave may play.
        ledger().otherFormTaken(reply);
        ledger().replyTaken(command, reply, false, false);
        m.mfUnanswered = false;
        m.mfStopWave = MCommUtils::IsWaveCommand(command);
    }
    switch (end) {
    case WaitEnd::Overflow:
        raiseError(vberr::Overflow, source(),
            QStringLiteral("The analyser's reply to %1 on %2 has a line of more than %3 characters. Check the cable and the "
                           "analyser's settings.")
                .arg(command.trimmed(), comm().DisplayName())
                .arg(MCommUtils::kMaxReplyLength));
    case WaitEnd::Lost:
        raiseError(MCommUtils::kDeviceLost, source(), MCommUtils::DeviceLostText(comm().DisplayName(), command.trimmed()));
    case WaitEnd::TimedOut:
        m.mfLinkAbort = true; // the analyser does not always answer a stop
        break;
    default:
        break;
    }
    // A reply is late by when it came, not by when the link took it.
    m.mfTimerFired = timed && (repliedAt >= 0 ? repliedAt : clock.nowMs()) - start >= kLateReplyMs;
    const bool bannerLate = m.mfTimerFired && MCommUtils::IsBanner(m.msResults);

    if (startsWithAny(command, {"[C", "[O", "[B", "[PR"})) {
        if (bannerLate)
            showNotSupported();
    } else if (command.startsWith(QLatin1String("[W"))) {
        if (m.mfTimerFired) {
            if (bannerLate)
                showNotSupported();
        } else if (end == WaitEnd::Complete) {
            // A waveform command answered in time is sent once more. The exchange ends
            // with the resend, so that a Stop finds the link free; the resent copy's
            // answer is owed and passed by whichever exchange it reaches.
            Delay(kResendDelayMs);
            if (!stopWave && m.mfLinkAbort) {
                m.mfStopWave = true; // stopped in the pause: not resent, but stopped
            } else if (!stopWave) {
                skipErrors([&] { sendRequest(m.msPendingCommand); });
            }
        }
    }
    if (!m.mfLinkAbort)
        m.mfTimerFired = false;
}

} // namespace detail

using namespace detail;

std::int16_t SendCommand(QString command)
{
    Module& m = module();
    if (!command.endsWith(m.msTerminator))
        command += m.msTerminator;
    m.msPendingCommand = command;
    m.mfStopWave = false;
    const std::int16_t state = exchange();
    if (!m.mfStopWave)
        return state;
    // The analyser may be playing the waveform already: the stop goes out as an
    // exchange of its own, and the abort stands for the caller.
    m.mfStopWave = false;
    const QString results = m.msResults;
    m.msPendingCommand = kStopWaveCommand;
    std::int16_t stopState = state;
    skipErrors([&] { stopState = exchange(); });
    m.msPendingCommand = command;
    m.msResults = results;
    m.mfLinkAbort = true;
    return stopState;
}

std::int16_t GetResults(QString& text)
{
    Module& m = module();
    const std::int16_t state = ProcessEvent(leGetResults);
    if (state == lsIdle)
        text = m.msResults;
    m.msLastResult = text;
    return state;
}

std::int16_t ProcessEvent(std::int16_t event)
{
    Module& m = module();
    m.mfLinkAbort = false;
    bool done = false;
    auto next = [&](std::int16_t state, std::int16_t nextEvent) {
        m.miLinkState = state;
        event = nextEvent;
    };
    try {
        while (!done && !m.mfLinkAbort) {
            switch (m.miLinkState) {
            case lsClosed:
                if (event == leOpen) {
                    m.miHandshakeAttempts = 0;
                    next(lsConnecting, leStep);
                } else {
                    done = true;
                }
                break;
            case lsConnecting:
                if (event == leStep)
                    event = connectStep();
                else if (event == leConnected)
                    next(lsIdle, leStep);
                else if (event == leClose)
                    next(lsClosing, leStep);
                else
                    done = true;
                break;
            case lsIdle:
                if (event == leSend)
                    next(lsSending, leStep);
                else if (event == leClose)
                    next(lsClosing, leStep);
                else
                    done = true;
                break;
            case lsSending:
                if (event == leStep) {
                    sendStep();
                    event = leNext;
                } else if (event == leNext) {
                    next(lsReceiving, leStep);
                } else if (event == leClose) {
                    next(lsClosing, leStep);
                } else {
                    done = true;
                }
                break;
            case lsReceiving:
                if (event == leStep) {
                    receiveStep();
                    event = leConnected;
                } else if (event == leConnected) {
                    next(lsIdle, leStep);
                } else if (event == leClose) {
                    next(lsClosing, leStep);
                } else {
                    done = true;
                }
                break;
            case lsClosing:
                if (event == leStep) {
                    closeControl();
                    event = leNext;
                } else if (event == leNext) {
                    next(lsClosed, leStep);
                } else {
                    done = true;
                }
                break;
            default:
                done = true;
            }
        }
    } catch (...) {
        // A failed exchange leaves the port open and the link ready for the next
        // command or the close; the caller gets the error.
        m.miLinkState = lsIdle;
        throw;
    }
    if (m.mfLinkAbort) {
        if (m.miLinkState == lsConnecting || m.miLinkState == lsClosing) {
            // An abort while connecting leaves no half-open port behind.
            closeControl();
            m.miLinkState = lsClosed;
        } else if (m.miLinkState != lsClosed) {
            m.miLinkState = lsIdle;
        }
    }
    return m.miLinkState;
}
} // namespace kelto::MComm
