#pragma once
// What the files of the link's protocol module share, and only they: the account of
// answers that may still come, the input not yet taken, the exchange under way, and
// the steps each file offers the others. Not part of the module's interface.

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

#include "MAnswers.h"
#include "MComm.h"
#include "MCommUtils.h"
#include "platform/PluginError.h"

namespace kelto::MComm::detail {

constexpr std::int32_t kPermissionDenied = 70;
// A few byte times at 2400 baud (4.2 ms each): a line end's LF comes within it.
constexpr int kByteQuietMs = 20;
// Bytes after which the line stayed this quiet are a transmission of their own: an
// analyser sends a reply whole, a byte every 4.2 ms. Noise alone so sent (a
// power-on byte, a discharge's spark) joins no reply.
constexpr int kOwnTransmissionQuietMs = 100;
// A byte on the wire: 10 bits at 2400 baud.
constexpr double kByteWireMs = 10 * 1000.0 / 2400;

enum class WaitEnd { Complete, Aborted, Lost, TimedOut, Overflow };

using MAnswers::Line;
using MCommUtils::LineShape;
using MCommUtils::Release;

QString source();

// Runs one operation of a step; errors other than 70 mark the step as failed.
template <class F>
inline void attempt(bool& failed, F&& operation)
{
    try {
        operation();
    } catch (...) {
        if (currentError().number() != kPermissionDenied)
            failed = true;
    }
}

template <class F>
inline void skipErrors(F&& operation)
{
    try {
        operation();
    } catch (...) {
    }
}

bool startsWithAny(const QString& command, std::initializer_list<const char*> prefixes);
// The commands whose reply the analyser prefixes with a header unless it is off.
bool takesHeader(const QString& command);

// One account for the whole program (see MAnswers::Ledger).
MAnswers::Ledger& ledger();

// What has been read from the port and not yet taken.
struct Received {
    QString partial; // a line that has not ended yet; kept while the port is closed
    QList<qint64> partialAt; // when each of its characters came
    bool partialIsStale = false; // it began before the running request went out
    QList<Line> lines;
    // A line outgrew the bound; it answers nothing. And the last one an exchange
    // refused, for the operator.
    QString tooLong;
    QString refused;
    // Lines ended since the program started, and of them those with no text; and
    // both as they stood when the last request went out.
    int linesEnded = 0;
    int emptyLinesEnded = 0;
    int linesAtRequest = 0;
    int emptyLinesAtRequest = 0;
    qint64 charactersIn = 0; // since the program started

    void dropPartial(qsizetype count)
    {
        partial.remove(0, count);
        partialAt.remove(0, std::min(count, partialAt.size()));
        if (partial.isEmpty())
            partialIsStale = false;
    }
    void append(const QString& text, qint64 at)
    {
        partial += text;
        partialAt.insert(partialAt.size(), text.size(), at);
    }
};

Received& received();

// The exchange under way: what was owed when its command went out, and a held
// reading's decision; when the last of its copies is on the wire, where the caller
// is still to be told that the analyser may release the reading.
struct Exchange {
    bool noAckOwed = false;
    bool nothingOwed = false;
    std::optional<MAnswers::HeldReading> held;
    qint64 releaseAt = -1;
};

Exchange& exchangeState();

// Where the caller is told what the link saw, and that the analyser may release a
// held reading (see SetNotice, SetRelease).
std::function<void(const QString&)>& notice();
std::function<void()>& release();
void tellRelease();

// ---- input (MCommInput.cpp) -------------------------------------------------------
// Sends a request that gets an answer; `awaited`: the acknowledged command of the
// exchange under way.
void sendRequest(const QString& text, bool awaited = false);
// A line ended: counted, and handed on unless blank or too long.
void lineEnded(const QString& text);
// The request goes out now: the lines that come from here on came while it waited.
void requestGoesOut();
bool readInput();
void readStaleInput();
WaitEnd overflowed();
bool outgrown();
void settleInput();
bool waitForInput(qint64 remaining);

// ---- which line answers which request (MCommReplies.cpp) --------------------------
QString quoted(const QString& text);
[[noreturn]] void raiseUncertain(const QString& command, const MAnswers::HeldReading& held);
WaitEnd collectReply(const QString& command, Line& reply, std::int16_t& chunks, qint64 deadline, QString* passed = nullptr,
    qint64* arrivedAt = nullptr);
WaitEnd takeHeldReading(const QString& command, MAnswers::HeldReading& held);

// ---- the port and the connect (MCommConnect.cpp) ----------------------------------
void closeControl();
std::int16_t connectStep();

// ---- the exchange and its steps (MCommExchange.cpp) -------------------------------
void sendStep();
void receiveStep();

} // namespace kelto::MComm::detail
