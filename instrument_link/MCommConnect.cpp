// The port's life: the link prepared, the port opened and the analyser's version
// checked, the port closed.

#include "MCommPrivate.h"
#include "SerialControl.h"
#include "platform/Clock.h"
#include "platform/ComponentRuntime.h"
#include "platform/interfaces/HostServices.h"

namespace kelto::MComm {

namespace detail {

namespace {

const QString kLineSettings = QStringLiteral("2400,N,8,1");

// Asks "[VER]" and waits the reply time-out for a version; a status line before it
// is passed by and kept in `passed`.
WaitEnd askVersion(Line& reply, std::int16_t& chunks, QString* passed = nullptr)
{
    Module& m = module();
    // A stale reply in the input must not pass for the answer to this request.
    skipErrors([] { readStaleInput(); });
    requestGoesOut();
    skipErrors([&] { sendRequest(m.msHandshake + QLatin1Char('\n')); });
    const WaitEnd end = collectReply(m.msHandshake, reply, chunks, Clock::instance().nowMs() + m.miCommTimeOut, passed);
    if (end == WaitEnd::Complete)
        ledger().replyTaken(m.msHandshake, reply, false, false);
    else
        ledger().unanswered(m.msHandshake, 1);
    return end;
}

std::int32_t readCommTimeOut()
{
    std::int32_t value = 0;
    skipErrors([&] {
        auto key = ComponentRuntime::instance().createAs<IRegistryKey>(QLatin1String(hostclass::RegistryKey));
        key->OpenKey(hkey::LocalMachine, QStringLiteral("Software\\Quilo\\kelto\\TarvoX"));
        value = key->GetValue(QStringLiteral("CommTimeOut")).toLong();
    });
    return value > 0 ? value : kDefaultCommTimeOut;
}

// Versions asked while the analyser was busy may all be answered at once, the one
// just taken perhaps among the first: they are read as they come, until the line has
// been quiet for the reply time-out, so that none comes after the next request.
void readOwedVersions()
{
    Module& m = module();
    SerialControl& control = comm();
    Clock& clock = Clock::instance();
    const auto versionsOwed = [] {
        const QList<MAnswers::EarlierRequest>& earlier = ledger().earlier();
        return std::any_of(earlier.begin(), earlier.end(), [](const MAnswers::EarlierRequest& e) {
            return e.command == QLatin1String("[VER]");
        });
    };
    while (versionsOwed() && !m.mfLinkAbort && !control.Lost()) {
        const qint64 quietAt = control.LastArrivalMs() + m.miCommTimeOut;
        if (clock.nowMs() >= quietAt)
            break;
        waitForInput(quietAt - clock.nowMs());
        skipErrors([] {
            readInput();
            received().lines.clear();
        });
    }
}

// Why the version handshake got no version in time: a status or other text passed
// by, a line that ends otherwise than with CR LF, or nothing at all.
QString noVersionFailure(const QString& passed)
{
    Module& m = module();
    const QString port = comm().DisplayName();
    const QString partial = received().partial;
    const MCommUtils::OtherLineEnd other = MCommUtils::LineEndedOtherwise(partial);
    if (!other.end.isEmpty())
        return MCommUtils::OtherLineEndText(port, m.msHandshake, other);
    // A version that a lone line end broke off what followed it is named so.
    const MCommUtils::OtherLineEnd broken = MCommUtils::LineEndedOtherwise(passed);
    if (!broken.end.isEmpty())
        return MCommUtils::OtherLineEndText(port, m.msHandshake, broken);
    if (!passed.isEmpty())
        return MCommUtils::NoVersionText(port, m.msHandshake, passed);
    if (MCommUtils::HasText(partial))
        return MCommUtils::NoLineEndText(port, m.msHandshake, partial, m.miCommTimeOut);
    return MCommUtils::NoAnswerText(port, m.msHandshake, m.miCommTimeOut, LinesSinceRequest().empty);
}

} // namespace

void closeControl()
{
    skipErrors([] { comm().SetPortOpen(false); });
}

// Opens the port and checks the analyser's version; the next event, or the
// closing state when the port does not open or does not answer well.
std::int16_t connectStep()
{
    Module& m = module();
    SerialControl& control = comm();
    bool failed = false;

    pause(kConnectPauseMs);
    attempt(failed, [&] { control.SetPortNumber(m.miPort); });
    attempt(failed, [&] { control.SetSettings(kLineSettings); });
    attempt(failed, [&] { control.SetPortOpen(true); });
    attempt(failed, [&] { MCommUtils::CheckPortStatus(control.StatusText(), control.DisplayName()); });
    Delay(kOpenSettleMs);
    if (gfQueryPrompted) {
        attempt(failed, [&] { control.SetPortOpen(false); });
        attempt(failed, [&] { control.SetPortOpen(true); });
    }
    if (failed) {
        m.msLastFailure = control.OpenFailure();
        if (m.msLastFailure.isEmpty())
            m.msLastFailure = QStringLiteral("%1 could not be opened (%2).").arg(control.DisplayName(), control.StatusText());
        m.miLinkState = lsClosing;
        return leStep;
    }

    m.miChunkCount = 0;
    Line reply;
    QString passed;
    const WaitEnd end = askVersion(reply, m.miChunkCount, &passed);
    m.miChunkCount = 0;
    if (end == WaitEnd::Aborted)
        return leStep; // the abort ends the machine's loop
    if (end == WaitEnd::Overflow) {
        m.msLastFailure = MCommUtils::LineTooLongText(control.DisplayName(), m.msHandshake, received().refused);
        m.miLinkState = lsClosing;
        return leStep;
    }
    // A silent port is not the analyser: move on instead of waiting for ever. A port
    // that answered with no version (a status, a line noise broke) is asked again.
    if (end == WaitEnd::Lost || (end == WaitEnd::TimedOut && (passed.isEmpty() || ++m.miHandshakeAttempts >= kHandshakeAttempts))) {
        m.msLastFailure = end == WaitEnd::Lost ? MCommUtils::DeviceLostText(control.DisplayName(), m.msHandshake) : noVersionFailure(passed);
        m.miLinkState = lsClosing;
        return leStep;
    }
    if (end == WaitEnd::TimedOut)
        return leStep;
    const QString version = MCommUtils::LineText(reply.text);
    if (end == WaitEnd::Complete && MCommUtils::VersionAccepted(version)) {
        readOwedVersions();
        return leConnected;
    }
    if (++m.miHandshakeAttempts >= kHandshakeAttempts) {
        m.msLastFailure = MCommUtils::VersionRefusedText(control.DisplayName(), m.msHandshake, reply.text);
        m.miLinkState = lsClosing;
    }
    return leStep;
}

} // namespace detail

using namespace detail;

std::int16_t InitComm()
{
    Module& m = module();
    m.miCommTimeOut = readCommTimeOut();
    m.mfNotSupported = false;
    m.miLinkState = lsClosed;
    m.miExpectedChunks = 1;
    m.miHeaderOff = 0;
    m.msTerminator = QStringLiteral("\r");
    m.msHandshake = QStringLiteral("[VER]");
    m.msLastFailure.clear();
    settleInput();
    ProcessEvent(leStep);
    if (comm().PortOpen())
        closeControl();
    return m.miLinkState;
}

std::int16_t OpenPort(std::int16_t port)
{
    Module& m = module();
    std::int16_t result = kOpenFailed;
    try {
        if (m.miPort > 0)
            ClosePort();
        m.miPort = port;
        result = kOpenAborted;
        if (!m.mfLinkAbort) {
            const std::int16_t state = ProcessEvent(leOpen);
            if (!m.mfLinkAbort)
                result = state == lsIdle ? kOpenDone : kOpenFailed;
        }
    } catch (...) {
        result = kOpenFailed;
    }
    if (result == kOpenFailed)
        ClosePort();
    if (result == kOpenAborted)
        m.miPort = 0; // the aborted connect has closed the port
    return result;
}

void ClosePort()
{
    Module& m = module();
    settleInput();
    skipErrors([] { ProcessEvent(leClose); });
    // Whatever state the machine was left in, the port does not stay open.
    closeControl();
    m.miLinkState = lsClosed;
    m.miPort = 0;
}

} // namespace kelto::MComm
