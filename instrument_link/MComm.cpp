// The module's state and what it keeps for the whole program. The protocol's work is
// in files of its own: the input (MCommInput.cpp), which line answers which request
// (MCommReplies.cpp), the port and the connect (MCommConnect.cpp), the exchange and
// its steps (MCommExchange.cpp), and the watch after error 8030 (MCommWatch.cpp).

#include "MComm.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

#include "MCommPrivate.h"
#include "SerialControl.h"
#include "platform/Clock.h"

namespace kelto::MComm {

bool gfQueryPrompted = false;

namespace detail {

QString source()
{
    return QLatin1String(MCommUtils::kLibrary);
}

bool startsWithAny(const QString& command, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (command.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool takesHeader(const QString& command)
{
    return MCommUtils::IsWaveCommand(command) || startsWithAny(command, {"[C", "[O", "[B"});
}

MAnswers::Ledger& ledger()
{
    static MAnswers::Ledger answers;
    return answers;
}

Received& received()
{
    static Received input;
    return input;
}

Exchange& exchangeState()
{
    static Exchange state;
    return state;
}

std::function<void(const QString&)>& notice()
{
    static std::function<void(const QString&)> tell;
    return tell;
}

std::function<void()>& release()
{
    static std::function<void()> mayRelease;
    return mayRelease;
}

void tellRelease()
{
    exchangeState().releaseAt = -1;
    if (release())
        release()();
}

} // namespace detail

using namespace detail;

Module& module()
{
    static Module state;
    return state;
}

SerialControl& comm()
{
    static QPointer<SerialControl> control;
    if (!control)
        control = new SerialControl(QCoreApplication::instance());
    return *control;
}

void Delay(std::int32_t milliseconds)
{
    pause(milliseconds);
}

void ForgetEarlierRequests()
{
    ledger().forget();
}

void ForgetAnalyser()
{
    ledger().reset();
    received() = {};
}

int ReadingsThatMayCome()
{
    return ledger().readingsThatMayCome();
}

QString EarlierAnswersText(int answers)
{
    const QString names = ledger().earlierNames();
    return answers == 1 ? QStringLiteral("the answer to an earlier request%1").arg(names)
                        : QStringLiteral("up to %1 answers to earlier requests%2").arg(answers).arg(names);
}

LinesSince LinesSinceRequest()
{
    const Received& in = received();
    return {in.linesEnded - in.linesAtRequest, in.emptyLinesEnded - in.emptyLinesAtRequest};
}

qint64 CharactersReceived()
{
    return received().charactersIn;
}

void SetNotice(std::function<void(const QString&)> tell)
{
    notice() = std::move(tell);
}

void SetRelease(std::function<void()> mayRelease)
{
    release() = std::move(mayRelease);
}

} // namespace kelto::MComm
