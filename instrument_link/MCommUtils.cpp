/*
 * Applies the analyser protocol's rules to text read from the serial port: where a line ends, what
 * shape it has, which commands are held or acknowledged, whether a version passes, and how each
 * problem is worded for the operator. Raw text goes first through AnalyserLineEnd or FirstLineEnd
 * to be cut into lines. ShapeOf and BreakOf then judge each line with IsNoise and the trimming
 * helpers, and LineText and ReplyOf give what is compared and what is handed on. The functions
 * keep no state except the static command lists in HeldReadings, so they may be called in any
 * order. Message builders pass traffic through EscapeTraffic so that control bytes appear escaped.
 */
#include "MCommUtils.h"

#include <algorithm>
#include <QtNumeric>
#include <QStringList>

#include "platform/Automation.h"
#include "platform/EscapedText.h"
#include "platform/PluginError.h"

namespace kelto::MCommUtils {

void CheckPortStatus(const QString& status, const QString& portName)
{
    // With no port name the message still names something, so every error below reads the same
    // either way.
    const QString port = portName.isEmpty() ? QStringLiteral("the analyser's port") : portName;
    // Only "Connected" returns; the last raise catches any status text not recognised and quotes
    // it.
    if (status == QLatin1String("Connected"))
        return;
    if (status == QLatin1String("Port unavailable"))
        raiseError(kPortUnavailable, QLatin1String(kLibrary),
            QStringLiteral("%1 is in use or not permitted; close other programs using it and check the permissions.").arg(port));
    if (status == QLatin1String("Port not found"))
        raiseError(kPortNotFound, QLatin1String(kLibrary),
            QStringLiteral("%1 does not exist; check the port setting and the cable.").arg(port));
    raiseError(kPortFailure, QLatin1String(kLibrary), QStringLiteral("%1 failed: %2").arg(port, status));
}

bool ReplyComplete(const QString& text)
{
    // "20.5\n" and "20.5\r" stay incomplete; only CR LF or CR CR end a reply.
    return text.endsWith(QLatin1String("\r\n")) || text.endsWith(QLatin1String("\r\r"));
}

qsizetype FirstLineEnd(const QString& text, qsizetype from)
{
    const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'), from);
    const qsizetype doubleReturn = text.indexOf(QLatin1String("\r\r"), from);
    // Whichever end comes first counts. In "12\r\r5\n" the CR CR at 2 ends the first line at 4,
    // before the LF at 5. In "\r\r\n" the CR CR also wins, leaving the LF to the next line.
    if (doubleReturn >= 0 && (lineFeed < 0 || doubleReturn + 1 < lineFeed))
        return doubleReturn + 2;
    return lineFeed < 0 ? -1 : lineFeed + 1;
}

bool IsNoise(QChar c)
{
    const char16_t u = c.unicode();
    // Tab and DEL count as noise, as does anything outside ASCII; space, CR, LF and the printable
    // characters do not.
    return (u < 0x20 && u != u'\r' && u != u'\n') || u >= 0x7f;
}

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool holdsNoise(QStringView text)
{
    return std::any_of(text.begin(), text.end(), IsNoise);
}

// The text without the characters `drop` takes at either end. Not QString::trimmed:
// a byte no reply holds, a tab among them, must stay to break the line.
template <class Drop>
QString trimmedOf(const QString& text, Drop drop)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // An all-droppable text makes first meet last, giving an empty string.
    while (first < last && drop(text[first]))
        ++first;
    while (last > first && drop(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Blanks and lone line ends around a line's text join nothing.
QString trimmedText(const QString& text)
{
    // A tab is noise and is not dropped, so ShapeOf still sees it.
    return trimmedOf(text, [](QChar c) { return c == QLatin1Char(' ') || isLineEnd(c); });
}

QString withoutLineEnd(const QString& line)
{
    // Only a closing CR LF goes; a lone LF or CR at the end is left for trimming or for BreakOf to
    // judge.
    return line.endsWith(QLatin1String("\r\n")) ? line.chopped(2) : line;
}

bool readingShaped(const QString& text)
{
    return startsWithNumber(text) || text.startsWith(QLatin1String("OVER"));
}

} // namespace

qsizetype AnalyserLineEnd(const QString& text, qsizetype from)
{
    // Each LF from `from` on is tried in turn. It ends a line when a CR at or after `from` stands
    // right before it, or when noise lies anywhere between `from` and it. In "5\n20.5\r\n" the LF
    // at 1 is skipped and the result is 8, so the lone LF stays inside the line and ShapeOf calls
    // it Broken.
    for (qsizetype i = text.indexOf(QLatin1Char('\n'), from); i >= 0; i = text.indexOf(QLatin1Char('\n'), i + 1)) {
        if ((i > from && text[i - 1] == QLatin1Char('\r')) || holdsNoise(QStringView(text).mid(from, i - from)))
            return i + 1;
    }
    // A text ending in CR whose LF has not come yet gives -1.
    return -1;
}

bool HasText(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !IsNoise(c) && !isLineEnd(c) && c != QLatin1Char(' '); });
}

QString LineText(const QString& line)
{
    // Line ends before or after the text join nothing.
    return trimmedText(withoutLineEnd(line));
}

QString LineAsItCame(const QString& line)
{
    return withoutLineEnd(line);
}

QString ReplyOf(const QString& line)
{
    const bool ended = line.endsWith(QLatin1String("\r\n"));
    // Unlike LineText, blanks stay: "\r 20.5 \r\n" gives " 20.5 " followed by CR LF.
    return trimmedOf(withoutLineEnd(line), isLineEnd) + (ended ? QStringLiteral("\r\n") : QString());
}

bool IsBanner(const QString& line)
{
    return line.contains(QLatin1String("Vel-Tor"));
}

LineShape ShapeOf(const QString& line)
{
    const QString text = LineText(line);
    // Blank is judged first, so a line holding only blanks and line ends is never Broken.
    if (text.isEmpty())
        return LineShape::Blank;
    // Noise is looked for in the raw line, so a byte between its CR and LF also breaks it. A CR or
    // LF left inside the trimmed text means two pieces were joined.
    if (std::any_of(text.begin(), text.end(), isLineEnd) || holdsNoise(line))
        return LineShape::Broken;
    if (IsBanner(text))
        return LineShape::Banner;
    return readingShaped(text) ? LineShape::Reading : LineShape::Other;
}

QString BreakOf(const QString& line)
{
    // The line without its end: CR LF, an LF alone, or CR, noise, LF.
    QString body = line;
    bool between = false;
    // For a line that ends in a bare LF, when only noise stands between the last CR and that LF,
    // the CR belonged to the line end. The body is cut there. "20.5", CR, a noise byte, LF gives
    // the body "20.5" and between set.
    if (body.endsWith(QLatin1String("\r\n"))) {
        body.chop(2);
    } else if (body.endsWith(QLatin1Char('\n'))) {
        body.chop(1);
        const qsizetype lastReturn = body.lastIndexOf(QLatin1Char('\r'));
        const QStringView tail = lastReturn >= 0 ? QStringView(body).mid(lastReturn + 1) : QStringView();
        between = !tail.isEmpty() && std::all_of(tail.begin(), tail.end(), IsNoise);
        if (between)
            body.truncate(lastReturn);
    }
    const QString text = trimmedText(body);
    // A CR or LF still inside the trimmed text is a lone one that joined two pieces.
    const bool lineEnd = std::any_of(text.begin(), text.end(), isLineEnd);
    const bool byte = holdsNoise(body);
    return lineEnd && (byte || between) ? QStringLiteral("a lone LF or CR and a byte that no reply holds")
        : between && !byte             ? QStringLiteral("a byte that no reply holds between its CR and LF")
        : byte || between              ? QStringLiteral("a byte that no reply holds")
                                       : QStringLiteral("a lone LF or CR");
}

OtherLineEnd LineEndedOtherwise(const QString& partial)
{
    qsizetype start = 0;
    // `start` marks where the current piece begins. It moves past each lone line end, and past the
    // LF of a CR LF, which the link reads as a proper end.
    for (qsizetype i = 0; i < partial.size(); ++i) {
        const QChar c = partial[i];
        // A CR LF is the line end the link reads, not a lone one.
        const bool crLf = (c == QLatin1Char('\r') && i + 1 < partial.size() && partial[i + 1] == QLatin1Char('\n'))
            || (c == QLatin1Char('\n') && i > 0 && partial[i - 1] == QLatin1Char('\r'));
        if (!isLineEnd(c) || crLf) {
            start = crLf && c == QLatin1Char('\n') ? i + 1 : start;
            continue;
        }
        const QString piece = trimmedText(partial.mid(start, i - start));
        // A piece with no text, or with noise, is skipped as line noise. For "OK\nE07\n" the piece
        // "OK" is reported with "LF".
        if (HasText(piece) && !holdsNoise(piece)) {
            OtherLineEnd seen{c == QLatin1Char('\n') ? QStringLiteral("LF") : QStringLiteral("CR"), piece + c};
            // A CR at the end may be the first half of a CR LF still on its way.
            for (qsizetype j = i + 1, from = i + 1; j < partial.size() && !seen.more; ++j) {
                // Later copies of the same end character close further stretches, but a CR only
                // when something follows it. `more` is set once such a stretch holds text, as
                // "E07" does above.
                if (partial[j] == c && (c == QLatin1Char('\n') || j + 1 < partial.size())) {
                    seen.more = HasText(QStringView(partial).mid(from, j - from));
                    from = j + 1;
                }
            }
            return seen;
        }
        start = i + 1;
    }
    // An empty `end` tells the caller that no text ended otherwise.
    return {};
}

ReplyState JudgeReply(const QString& text, int chunks, int expectedChunks)
{
    // Each line is bounded, with its line end: a line may end where it likes below
    // the bound, whatever came before it.
    qsizetype lineStart = 0;
    int lines = 0;
    for (qsizetype end = FirstLineEnd(text); end >= 0; end = FirstLineEnd(text, lineStart)) {
        // A line may be 258 characters with its two-character end; the 17th ended line also trips
        // the bound.
        if (end - lineStart > kMaxReplyLength + 2 || ++lines > kMaxReplyLines)
            return ReplyState::TooLong;
        lineStart = end;
    }
    // A CR at the end may be the first half of the line end.
    if (text.size() - lineStart - (text.endsWith(QLatin1Char('\r')) ? 1 : 0) > kMaxReplyLength)
        return ReplyState::TooLong;
    // Both enough reads and a proper end are needed for Complete; otherwise the caller keeps
    // reading.
    return chunks >= expectedChunks && ReplyComplete(text) ? ReplyState::Complete : ReplyState::Incomplete;
}

Release ReleaseOf(const QString& command)
{
    const QString word = CommandWord(command);
    // The lists are searched by CommandWord, so case and surrounding blanks do not matter. A word
    // in neither list is answered at once.
    for (Release release : {Release::Discharge, Release::Pacing}) {
        if (HeldReadings(release).contains(word))
            return release;
    }
    return Release::AtOnce;
}

const QStringList& HeldReadings(Release release)
{
    // The lists are built once, on the first call.
    static const QStringList discharge{QStringLiteral("[NRG]"), QStringLiteral("[PVT]"), QStringLiteral("[EVT]"), QStringLiteral("[OVT]"),
        QStringLiteral("[OCR]"), QStringLiteral("[STP]"), QStringLiteral("[STB]"), QStringLiteral("[CRG]")};
    static const QStringList pacing{QStringLiteral("[PAW]"), QStringLiteral("[PAV]"), QStringLiteral("[PAC]"), QStringLiteral("[BPM]"),
        QStringLiteral("[PRP]"), QStringLiteral("[SRP]")};
    static const QStringList none;
    return release == Release::Discharge ? discharge : release == Release::Pacing ? pacing : none;
}

QString CommandWord(const QString& command)
{
    // trimmed() also removes CR, so "[nrg]\r" gives "[NRG]".
    return command.trimmed().toUpper();
}

bool IsAcknowledged(const QString& command)
{
    // "[WSP]" starts with "[W" as well, so the stop is acknowledged too.
    return CommandWord(command).startsWith(QLatin1String("[W"));
}

bool IsWaveCommand(const QString& command)
{
    return IsAcknowledged(command) && !CommandWord(command).startsWith(QLatin1String("[WS"));
}

bool VersionAccepted(const QString& reply)
{
    if (reply.isEmpty() || reply.front() < QLatin1Char('0') || reply.front() > QLatin1Char('9'))
        return false;
    // The check compares characters, not numbers. "2.5" passes because '5' beats '1' at index 2;
    // "2.10" fails at '0' and "10.0" fails at '1'. The leading-digit check turns away banners.
    return QStringView(reply).left(4).compare(u"2.11", Qt::CaseSensitive) >= 0;
}

bool VersionFound(const QString& reply)
{
    bool ok = false;
    // "2.13" reads as 2.13. A bare CR LF trims to nothing and is not found; zero and non-finite
    // values are not found either.
    const double version = reply.left(4).trimmed().toDouble(&ok);
    return ok && qIsFinite(version) && version != 0;
}

QString EscapeTraffic(const QString& text)
{
    return escapeControls(text);
}

QString LinesText(int lines, int empty)
{
    // (6,6) gives "6 empty lines (CR LF with no text)", (3,2) gives "3 lines (2 of them empty)",
    // and (1,0) gives "1 line".
    if (lines <= 0)
        return QString();
    if (empty == lines)
        return lines == 1 ? QStringLiteral("1 empty line (CR LF with no text)") : QStringLiteral("%1 empty lines (CR LF with no text)").arg(lines);
    const QString sent = lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines);
    return empty > 0 ? sent + QStringLiteral(" (%1 of them empty)").arg(empty) : sent;
}

QString NoAnswerText(const QString& port, const QString& handshake, int milliseconds, int emptyLines)
{
    // Empty lines show the device is powered, so this message points at the menu and the port
    // rather than the power.
    if (emptyLines > 0)
        return QStringLiteral("The device on %1 sent %2 and no answer to %3 within %4 ms, so it is on but does not answer as the "
                              "analyser does at its main menu. Check that the analyser shows its main menu, and that this port leads "
                              "to it.")
            .arg(port, LinesText(emptyLines, emptyLines), handshake)
            .arg(milliseconds);
    return QStringLiteral("No answer to %1 from %2 within %3 ms. Check that the analyser is switched on and shows its main "
                          "menu, and that its cable is on this port.")
        .arg(handshake, port)
        .arg(milliseconds);
}

QString VersionRefusedText(const QString& port, const QString& handshake, const QString& reply)
{
    return QStringLiteral("The device on %1 answered %2 with %3, which is not a Tarvo version from 2.11 to 9.99 (the first "
                          "four characters are compared with \"2.11\" as text: 2.5 passes, 2.10 and 10.0 do not). Check that this "
                          "port leads to the analyser and which firmware it has.")
        .arg(port, handshake, quotedValue(EscapeTraffic(reply)));
}

QString NoVersionText(const QString& port, const QString& handshake, const QString& reply)
{
    // A version one of whose bytes line noise damaged, its first among them.
    const qsizetype first = std::find_if(reply.begin(), reply.end(), [](QChar c) { return !IsNoise(c); }) - reply.begin();
    // A broken line whose first real character is a digit is taken as a damaged version, not as
    // some other device.
    if (ShapeOf(reply) == LineShape::Broken && first < reply.size() && reply[first].isDigit())
        return QStringLiteral("The device on %1 answered %2 with %3, a line that line noise broke with %4, so it is no version. Check "
                              "the cable, and that this port leads to the analyser.")
            .arg(port, handshake, quotedValue(EscapeTraffic(reply)), BreakOf(reply));
    return QStringLiteral("The device on %1 answered %2 with %3, which does not begin with a version number. Check that this "
                          "port leads to the analyser.")
        .arg(port, handshake, quotedValue(EscapeTraffic(reply)));
}

QString OtherLineEndText(const QString& port, const QString& command, const OtherLineEnd& seen)
{
    return QStringLiteral("%1 sent %2 after %3: a line that ends with %4 alone. The link reads only lines that end with CR LF, as "
                          "the analyser ends them. Check that this port leads to the analyser and how the analyser ends its lines.")
        .arg(port, quotedValue(EscapeTraffic(seen.text)), command, seen.end);
}

QString LineTooLongText(const QString& port, const QString& command, const QString& line)
{
    constexpr qsizetype kShown = 20;
    // Only the first 20 characters are quoted, cut before escaping, then followed by an ellipsis.
    return QStringLiteral("The device on %1 answered %2 with a line of more than %3 characters, which no Tarvo reply is, so that "
                          "answer was refused; it begins \"%4\u2026\". Check that this port leads to the analyser and that both ends "
                          "use 2400 baud, 8 data bits, no parity and 1 stop bit.")
        .arg(port, command)
        .arg(kMaxReplyLength)
        .arg(EscapeTraffic(line.left(kShown)));
}

QString NoLineEndText(const QString& port, const QString& command, const QString& text, int milliseconds)
{
    return QStringLiteral("The device on %1 answered %2 with %3 and no line end (CR LF) within %4 ms. Check that this port leads to "
                          "the analyser and how the analyser ends its lines.")
        .arg(port, command, quotedValue(EscapeTraffic(text)))
        .arg(milliseconds);
}

QString DeviceLostText(const QString& port, const QString& command, bool replyAwaited)
{
    // The chosen phrase takes the command first, and then the port and phrase fill the outer text.
    const QString when = replyAwaited ? QStringLiteral("while waiting for the reply to %1") : QStringLiteral("before %1 could be sent");
    return QStringLiteral("%1 went away %2. Check the cable and the analyser, then start again.").arg(port, when.arg(command));
}

} // namespace kelto::MCommUtils
