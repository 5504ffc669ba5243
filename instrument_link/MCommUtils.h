#pragma once
// Rules of the analyser's serial protocol shared by the link and the instrument
// query, so that both agree on when a reply is complete and which analyser
// versions are good enough.

#include <QString>
#include <cstdint>

namespace kelto::MCommUtils {

// Errors of the serial control's status text.
constexpr std::int32_t kPortNotFound = 8002;
constexpr std::int32_t kPortUnavailable = 8005;
constexpr std::int32_t kPortFailure = 8020;

constexpr const char* kLibrary = "KeltoTarvoXVTI";

// The analyser did answer, but its reply cannot be told apart from a late answer
// to an earlier request.
constexpr std::int32_t kReplyUncertain = 8030;
// The analyser's lines do not end with CR LF, so the link cannot read them.
constexpr std::int32_t kLinesUnread = 8031;

// The analyser's longest reply (its banner) is a few dozen characters; a line
// longer than this before its line end means a broken or flooded line (about 1 s
// of wire time at 2400 baud). A reply of several lines may hold kMaxReplyLines.
constexpr int kMaxReplyLength = 256;
constexpr int kMaxReplyLines = 16;
// A held reading is not asked for while more answers than this to earlier requests
// may still come: each would cost a copy of the command on the wire.
constexpr int kMaxEarlierAnswers = 16;

// Raises the error of a status text other than "Connected".
void CheckPortStatus(const QString& status, const QString& portName = QString());

// Whether a reply has ended: with CR LF, as the analyser's lines do, or with CR CR,
// which older analysers send; not with LF or CR alone. (The instrument query's wait
// ends on CR CR alone.)
bool ReplyComplete(const QString& text);
// Where the first line of the text from `from` on ends for the bound on a line's
// length (just past an LF or CR CR); -1 while no line has ended.
qsizetype FirstLineEnd(const QString& text, qsizetype from = 0);

// What the link makes of the reply collected so far from `chunks` reads: waits for
// more, takes it, or gives up on a line that grows past kMaxReplyLength without a
// line end, or a reply longer than kMaxReplyLines lines.
enum class ReplyState { Incomplete, Complete, TooLong };
ReplyState JudgeReply(const QString& text, int chunks, int expectedChunks);

// Readings the analyser holds until something reaches its input: a discharge of
// the defibrillator, or the pacer's pulses. Every other command it answers at once.
enum class Release { AtOnce, Discharge, Pacing };
Release ReleaseOf(const QString& command);
// The held readings of one kind.
const QStringList& HeldReadings(Release release);
// "[nrg]\r" and "[NRG]" are the command "[NRG]".
QString CommandWord(const QString& command);
// Waveform commands ("[W01]" to "[W24]") and their stop ("[WSP]"), which the analyser
// acknowledges; a waveform command is one of them but the stop.
bool IsAcknowledged(const QString& command);
bool IsWaveCommand(const QString& command);

// The link's lines end with CR LF, as the analyser's answer to "[VER]" does. Where
// the first line of the text from `from` on ends (just past its CR LF); -1 while
// none has. A lone LF or CR is not a line end: it never makes a line of its own or
// splits an answer in two. Yet an LF after a byte that no reply holds ends a line,
// broken: its CR damaged ("20.5" 0x8D LF), or noise between its CR and LF, leaves
// no line end the link could wait for.
qsizetype AnalyserLineEnd(const QString& text, qsizetype from = 0);

// A byte that no reply holds: a control character other than CR and LF, DEL, or a
// byte that is not ASCII. The analyser sends plain ASCII.
bool IsNoise(QChar c);
// Whether the text holds a character of a reply's text: neither such a byte, nor a
// blank, CR or LF.
bool HasText(QStringView text);

// What a line of the analyser's can be. Blank: nothing but blanks and its line
// end. Broken: a byte that no reply holds stands anywhere in it, before its text as
// well as inside it, after it or between its CR and LF ("2" 0xB0 ".5", 0x85 "5"),
// or line noise joined two pieces of text with a lone LF or CR between them ("-" LF
// "15.04"); it is no reply of any shape, since it may be two, or one damaged, and a
// damaged byte may have been a digit. Reading: a reply that can carry a reading,
// beginning with a number by the results' leading-number rule ("104.2J" among
// them) or with "OVER"; the answer to "[VER]" has this shape too. Banner: the
// maker's banner, the answer of a model that lacks a test. Other: any other text,
// such as a waveform command's acknowledgement ("OK") or a status the analyser
// sends on its own ("E07").
enum class LineShape { Blank, Broken, Reading, Banner, Other };
LineShape ShapeOf(const QString& line);
// What broke a broken line, as it came, in a technician's words: "a lone LF or
// CR", "a byte that no reply holds" (or one "between its CR and LF"), or both.
QString BreakOf(const QString& line);
bool IsBanner(const QString& line);
// The text of a line as it is quoted and compared: its CR LF taken out, and blanks
// and lone line ends around its text. A byte that no reply holds stays.
QString LineText(const QString& line);
// A line as it came, for a message: its CR LF taken out, nothing else.
QString LineAsItCame(const QString& line);
// The reply a line carries, as handed to the caller: lone line ends before or after
// its text taken out, with its CR LF.
QString ReplyOf(const QString& line);

// Input that has not ended with CR LF but holds a text ended by a lone LF or CR, as
// an analyser sends that ends its lines otherwise, whatever the text (a reading or
// a status): "LF" or "CR", and the text; empty when it holds none. `more`: another
// text ended the same way follows it, so the analyser ends its lines so. A text
// that holds a byte no reply holds is line noise, not named here.
struct OtherLineEnd {
    QString end;
    QString text;
    bool more = false;
};
OtherLineEnd LineEndedOtherwise(const QString& partial);

// The link's version rule: the first four characters of the reply compared as text
// with "2.11", greater or equal passes. So 2.11 to 9.99 pass, 2.5 among them, and
// 2.10, 1.99 and 10.0 do not. A reply that does not begin with a digit is no
// version at all (a maker's banner, line noise).
bool VersionAccepted(const QString& reply);
// The instrument query's rule: the first four characters read as a number other
// than 0. So 2.13, 10.0, 2.10 and 1.99 are found; letters and a bare CR LF are not.
bool VersionFound(const QString& reply);

// Traffic as it appears in the link log: "[CRG]\r[HDR]\r".
QString EscapeTraffic(const QString& text);

// Lines that came where no reply did, in a technician's words: "6 empty lines (CR LF
// with no text)", "3 lines (2 of them empty)"; empty for none.
QString LinesText(int lines, int empty);

// Why a port failed the version handshake, naming the port and what to check; the
// link and the query say it alike. A device that sent empty lines meanwhile is on,
// and is not said to be silent.
QString NoAnswerText(const QString& port, const QString& handshake, int milliseconds, int emptyLines = 0);
QString VersionRefusedText(const QString& port, const QString& handshake, const QString& reply);
QString NoVersionText(const QString& port, const QString& handshake, const QString& reply);
// The device answered with a text that ends with a lone LF or CR, not CR LF.
QString OtherLineEndText(const QString& port, const QString& command, const OtherLineEnd& seen);
// The device answered with a line longer than any reply, which is refused (its
// beginning is quoted), or with a text it did not end within the time-out.
QString LineTooLongText(const QString& port, const QString& command, const QString& line);
QString NoLineEndText(const QString& port, const QString& command, const QString& text, int milliseconds);

// The device went away (an adapter unplugged, the analyser switched off), which the
// serial control raises as error 68: while the reply to `command` was awaited, or
// before `command` could go out. The link, the query and every test type say it
// alike.
constexpr std::int32_t kDeviceLost = 68;
QString DeviceLostText(const QString& port, const QString& command, bool replyAwaited = true);

} // namespace kelto::MCommUtils
