/*
 * Answers on the master end of a pseudo-terminal as the analyser would, timing every byte at wire
 * speed. readMaster() queues the bytes it reads in m_inbound, each due one byte time after the one
 * before. pump() runs on the one-shot m_timer, which reschedule() sets for the earliest due byte.
 * It takes in the due bytes, cuts commands out at "]" for handleCommand(), and writes due
 * m_outbound bytes to the master. queueReply() builds each answer's bytes, with its line end, any
 * injected noise, chunk gaps and burst timing. Readings waiting for a discharge or pacing sit in
 * m_heldDischarge and m_heldPacer until releaseHeld() answers them.
 */
#include "TarvoSimulator.h"

#include <QFile>
#include <algorithm>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kelto::sim {

namespace {

// The usual end of every reply; words in lineEndWords get the scenario's lineEnd instead.
const QByteArray kLineEnd("\r\n");
// Sent in place of a test command's answer under the banner fault.
const QByteArray kBanner("Vel-Tor Tarvo");

// Stores the reason only when the caller passed a place for it, and returns false so callers can
// write "return fail(...)".
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// All three timers come from the clock seam and none runs yet; open() starts the status timer.
TarvoSimulator::TarvoSimulator(Scenario scenario, QObject* parent) : QObject(parent), m_scenario(std::move(scenario))
{
    m_timer = kelto::Clock::instance().createTimer();
    m_timer->setCallback([this] {
        m_timer->stop(); // one shot: pump() schedules the next
        pump();
    });
    m_dischargeTimer = kelto::Clock::instance().createTimer();
    // A discharge happens only if one is still due, since setPowered(false) clears the flag.
    m_dischargeTimer->setCallback([this] {
        m_dischargeTimer->stop();
        if (m_dischargeScheduled)
            discharge();
    });
    m_statusTimer = kelto::Clock::instance().createTimer();
    // This timer repeats. It sends the status only while powered and holding at least one reading,
    // so ticks with nothing held send nothing.
    m_statusTimer->setCallback([this] {
        if (m_powered && !(m_heldDischarge.isEmpty() && m_heldPacer.isEmpty()))
            sendNoise(m_scenario.status);
    });
}

// closeDevice() closes the current ends; the far ends kept by vanish() and replug() are closed
// only here.
TarvoSimulator::~TarvoSimulator()
{
    closeDevice();
    for (const int keeper : std::as_const(m_goneKeepers))
        ::close(keeper);
}

bool TarvoSimulator::open(QString* error)
{
    // Calling open() again while open keeps the same device.
    if (m_master >= 0)
        return true;
    // Non-blocking, so readMaster() can read until nothing is left without stalling the event
    // loop.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0)
        return fail(error, QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // ptsname() is asked only once grantpt and unlockpt both succeed; errno is read before close()
    // can change it.
    const char* name = (grantpt(master) == 0 && unlockpt(master) == 0) ? ptsname(master) : nullptr;
    if (!name) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        return fail(error, QStringLiteral("pseudo-terminal set-up: %1").arg(why));
    }
    m_devicePath = QString::fromLocal8Bit(name);
    // Holding the far end open keeps the device alive while the link has it closed, and raw mode
    // stops the line discipline from echoing or translating bytes. If this open fails, the
    // simulator still runs, and lineSettings() gives an empty string.
    m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slaveKeeper >= 0) {
        termios raw{};
        if (tcgetattr(m_slaveKeeper, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(m_slaveKeeper, TCSANOW, &raw);
        }
    }
    m_master = master;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TarvoSimulator::readMaster);
    // The status timer needs both a text and a positive period.
    if (!m_scenario.status.isEmpty() && m_scenario.statusEveryMs > 0)
        m_statusTimer->start(m_scenario.statusEveryMs);
    return true;
}

bool TarvoSimulator::publishAs(const QString& linkPath, QString* error)
{
    if (m_master < 0)
        return fail(error, QStringLiteral("the pseudo-terminal is not open"));
    // symlink() fails on an existing path, so any old link or file there is removed first.
    QFile::remove(linkPath);
    if (::symlink(m_devicePath.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) != 0)
        return fail(error, QStringLiteral("symlink %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno))));
    m_linkPath = linkPath;
    return true;
}

QString TarvoSimulator::lineSettings() const
{
    termios line{};
    if (m_slaveKeeper < 0 || tcgetattr(m_slaveKeeper, &line) != 0)
        return QString();
    const struct {
        speed_t speed;
        int baud;
    } speeds[] = {{B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B115200, 115200}};
    int baud = 0;
    // The last matching entry wins; a speed not in the table gives baud 0. A line set to B2400
    // with no parity reads "2400,N,8,1".
    for (const auto& s : speeds)
        baud = cfgetospeed(&line) == s.speed ? s.baud : baud;
    const char parity = (line.c_cflag & PARENB) ? ((line.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    const tcflag_t size = line.c_cflag & CSIZE;
    // CS8, and any other size value, counts as 8.
    const int dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QLatin1Char(parity)).arg(dataBits).arg((line.c_cflag & CSTOPB) ? 2 : 1);
}

// Only the logs are cleared; the per-word answer counts and the vanish-after command count go on.
void TarvoSimulator::clearLog()
{
    m_received.clear();
    m_sent.clear();
    m_commands.clear();
}

// The flag is cleared first so that the check below can set the timer again.
void TarvoSimulator::discharge()
{
    m_dischargeScheduled = false;
    if (!m_powered)
        return;
    // In Queue mode this answers one reading. The rest then wait another dischargeAfterMs, or for
    // the next discharge() when that is 0 or -1.
    releaseHeld(false);
    // An analyser that answers one held reading a discharge waits for the next.
    if (!m_heldDischarge.isEmpty() && m_scenario.dischargeAfterMs > 0) {
        m_dischargeScheduled = true;
        m_dischargeTimer->start(m_scenario.dischargeAfterMs);
    }
}

void TarvoSimulator::setPacing(bool on)
{
    // Turning pacing off only stops later releases; nothing already queued is taken back.
    m_scenario.pacing = on;
    if (on)
        releaseHeld(true);
}

void TarvoSimulator::vanish()
{
    if (m_master < 0)
        return;
    // keepName: the pseudo-terminal number stays taken while a link may still hold it.
    closeDevice(true);
    emit vanished();
}

bool TarvoSimulator::replug(QString* error)
{
    // The new device is made while the old one still exists, so that it gets
    // another name; what was on the wire is lost with the old one.
    const int oldMaster = std::exchange(m_master, -1);
    const int oldKeeper = std::exchange(m_slaveKeeper, -1);
    QSocketNotifier* oldNotifier = std::exchange(m_notifier, nullptr);
    // m_master is -1 here, so open() really makes a new device. The old far end is still open, so
    // the new one gets a different number.
    const bool opened = open(error);
    delete oldNotifier;
    ::close(oldMaster);
    // Held readings, answer counts and the scenario survive; only the bytes on the wire are lost.
    if (oldKeeper >= 0)
        m_goneKeepers.append(oldKeeper);
    m_inbound.clear();
    m_outbound.clear();
    // publishAs() removes the old link and points it at the new device.
    if (opened && !m_linkPath.isEmpty())
        return publishAs(m_linkPath, error);
    return opened;
}

void TarvoSimulator::sendNoise(const QByteArray& bytes)
{
    // Starts once the line's last queued byte is out. Three bytes on a free line are due at
    // now+4.17, +8.33 and +12.5 ms.
    qint64 due = std::max(nowNs(), m_outLineFreeNs);
    for (const char c : bytes) {
        due += kByteNs;
        m_outbound.push_back({due, c});
    }
    m_outLineFreeNs = due;
    reschedule();
}

void TarvoSimulator::setPowered(bool on)
{
    m_powered = on;
    // Power on only sets the flag. Power off forgets held readings, a pending discharge, unsent
    // bytes and a half-read command. Inbound bytes stay queued, and pump() drops them unread while
    // off.
    if (on)
        return;
    m_heldDischarge.clear();
    m_heldPacer.clear();
    m_dischargeScheduled = false;
    m_dischargeTimer->stop();
    m_outbound.clear();
    m_parse.clear();
}

void TarvoSimulator::closeDevice(bool keepName)
{
    m_timer->stop();
    m_dischargeTimer->stop();
    m_statusTimer->stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    // With keepName the far end goes to m_goneKeepers instead of being closed.
    if (m_slaveKeeper >= 0 && keepName)
        m_goneKeepers.append(m_slaveKeeper);
    else if (m_slaveKeeper >= 0)
        ::close(m_slaveKeeper);
    m_master = -1;
    m_slaveKeeper = -1;
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    m_linkPath.clear();
    m_inbound.clear();
    m_outbound.clear();
}

void TarvoSimulator::readMaster()
{
    char buffer[512];
    // Reads until the non-blocking read reports nothing more, then schedules once.
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Each byte arrives one wire time after the previous one, or after now.
        qint64 due = std::max(nowNs(), m_inLineFreeNs);
        for (ssize_t i = 0; i < n; ++i) {
            due += kByteNs;
            m_inbound.push_back({due, buffer[i]});
        }
        m_inLineFreeNs = due;
    }
    reschedule();
}

void TarvoSimulator::pump()
{
    const qint64 now = nowNs();
    while (!m_inbound.empty() && m_inbound.front().dueNs <= now) {
        const char c = m_inbound.front().byte;
        m_inbound.pop_front();
        // While off, bytes are consumed but neither logged nor parsed.
        if (!m_powered)
            continue;
        m_received.append(c);
        // Commands are split on "]", not on the line end.
        if (c == ']') {
            // The word after the last "[" counts: "[A[B]" gives "B". A "]" with no "[" before it
            // discards what was gathered, and bytes outside brackets are ignored.
            const int open = m_parse.lastIndexOf('[');
            if (open >= 0)
                handleCommand(QString::fromLatin1(m_parse.mid(open + 1)));
            m_parse.clear();
        } else if (c == '[' || !m_parse.isEmpty()) {
            m_parse.append(c);
            // A command longer than 64 bytes is dropped, so a lost "]" cannot grow the buffer.
            if (m_parse.size() > 64)
                m_parse.clear();
        }
        // handleCommand() may have vanished the device, which clears the queues.
        if (m_master < 0)
            return; // vanished while handling
        emit byteReceived(c);
    }
    // All bytes due by now go out in one write.
    QByteArray out;
    while (!m_outbound.empty() && m_outbound.front().dueNs <= now) {
        out.append(m_outbound.front().byte);
        m_outbound.pop_front();
    }
    if (!out.isEmpty() && m_master >= 0) {
        m_sent.append(out);
        qsizetype written = 0;
        while (written < out.size()) {
            const ssize_t n = ::write(m_master, out.constData() + written, static_cast<size_t>(out.size() - written));
            // A short or failed write ends the loop; the remaining bytes are not retried.
            if (n <= 0)
                break;
            written += n;
        }
    }
    reschedule();
}

void TarvoSimulator::reschedule()
{
    qint64 next = -1;
    if (!m_inbound.empty())
        next = m_inbound.front().dueNs;
    if (!m_outbound.empty())
        next = next < 0 ? m_outbound.front().dueNs : std::min(next, m_outbound.front().dueNs);
    if (next < 0 || m_master < 0) {
        m_timer->stop();
        return;
    }
    // Rounded up to whole milliseconds so the timer never fires before the byte is due: a wait of
    // 4.17 ms becomes 5 ms.
    const qint64 waitNs = std::max<qint64>(0, next - nowNs());
    m_timer->start(static_cast<int>((waitNs + 999999) / 1000000));
}

void TarvoSimulator::handleCommand(const QString& rawWord)
{
    const QString word = commandWord(rawWord);
    // "HDR" does not count towards vanish-after. With vanishAfter 2, the third other command makes
    // the device vanish before it is logged or answered.
    if (word != QLatin1String("HDR")) {
        ++m_commandCount;
        if (m_scenario.vanishAfter >= 0 && m_commandCount > m_scenario.vanishAfter) {
            vanish();
            return;
        }
    }
    m_commands.append(word);
    emit commandReceived(word);

    // Clearing comes before the new word is held, so under cancel the word just received is kept.
    if ((m_scenario.held == HeldMode::Drop && (word == QLatin1String("Q") || word == QLatin1String("VER")))
        || (m_scenario.held == HeldMode::Cancel && word != QLatin1String("HDR"))) {
        m_heldDischarge.clear();
        m_heldPacer.clear();
    }
    if (word == QLatin1String("HDR") || word == QLatin1String("Q"))
        return;
    if (m_scenario.noReply.contains(word))
        return;
    // WSP is not a test command. Under the banner fault, a test command gets the banner after
    // bannerMs plus any late delay, and is neither held nor counted as answered.
    const bool testCommand = isDischargeReading(word) || isPacerReading(word) || (isWaveformCommand(word) && word != QLatin1String("WSP"));
    if (testCommand && m_scenario.bannerMs >= 0 && m_scenario.banner.contains(word)) {
        queueReply(kBanner, m_scenario.bannerMs + delayFor(word), word);
        return;
    }
    if (isDischargeReading(word)) {
        hold(m_heldDischarge, word);
        // At once: the discharge follows the request.
        if (m_scenario.dischargeAfterMs == 0) {
            discharge();
        } else if (m_scenario.dischargeAfterMs > 0 && !m_dischargeScheduled) {
            m_dischargeScheduled = true;
            m_dischargeTimer->start(m_scenario.dischargeAfterMs);
        }
        return;
    }
    if (isPacerReading(word)) {
        hold(m_heldPacer, word);
        // While the pacer paces, a pacer reading is answered at once.
        if (m_scenario.pacing)
            releaseHeld(true);
        return;
    }
    // Everything else, VER and unknown words included, is answered now, after any late delay.
    queueReply(replyFor(word), delayFor(word), word);
}

void TarvoSimulator::hold(QStringList& held, const QString& word) const
{
    if (m_scenario.held == HeldMode::Newest)
        held.clear();
    held.append(word);
}

qint64 TarvoSimulator::delayFor(const QString& word) const
{
    // Milliseconds, and only for words in the late set.
    return m_scenario.lateMs > 0 && m_scenario.late.contains(word) ? m_scenario.lateMs : 0;
}

QByteArray TarvoSimulator::replyFor(const QString& word)
{
    if (word == QLatin1String("VER")) {
        if (m_scenario.garbledVersion)
            return QByteArray("\x8f\xe3?.\x1b", 5);
        // The garbled answer above is a fixed byte string.
        return m_scenario.firmware.toLatin1();
    }
    // OVER replaces the reading without using up one of its answers in turn.
    if ((isDischargeReading(word) || isPacerReading(word)) && m_scenario.over.contains(word))
        return QByteArray("OVER");
    // A word that is neither a reading nor a waveform command is answered ERR. Unset readings
    // default to "0", waveform commands to "OK".
    if (!isDischargeReading(word) && !isPacerReading(word) && !isWaveformCommand(word))
        return QByteArray("ERR");
    // Answers given as "OK|1" go out in turn, the last one from then on.
    const QStringList answers = m_scenario.readings.value(word, isWaveformCommand(word) ? QStringLiteral("OK") : QStringLiteral("0"))
                                    .split(QLatin1Char('|'));
    // The count grows each time an answer is built. With "OK|1" the indexes are 0, 1, then min(2,
    // 1) = 1, giving "OK", "1", "1".
    return answers.value(std::min<qsizetype>(m_answered[word]++, answers.size() - 1)).toLatin1();
}

void TarvoSimulator::queueReply(const QByteArray& text, qint64 delayMs, const QString& word)
{
    if (m_master < 0 || !m_powered)
        return;
    const bool endedOtherwise = !word.isEmpty() && m_scenario.lineEndWords.contains(word);
    QByteArray bytes = text + (endedOtherwise ? m_scenario.lineEnd : kLineEnd);
    // Emitted before any noise is inserted, so the log shows the reply as the analyser meant it.
    emit replyQueued(bytes);
    // The skip counts down once per reply, and the noise goes into the reply where it reaches 0.
    // The exchange empties m_replyNoise, so only that one reply is changed. For "1.2\r\n" an at of
    // -1 gives position 4, between CR and LF.
    if (!m_replyNoise.isEmpty() && m_replyNoiseSkip-- == 0) {
        const qsizetype at = m_replyNoiseAt < 0 ? bytes.size() + m_replyNoiseAt : m_replyNoiseAt;
        bytes.insert(std::clamp<qsizetype>(at, 0, bytes.size()), std::exchange(m_replyNoise, QByteArray()));
    }
    // A pause on the line between pieces makes the reply arrive in chunks.
    const int chunks = std::clamp(m_scenario.chunks, 1, static_cast<int>(bytes.size()));
    QSet<int> boundaries;
    for (int k = 1; k < chunks; ++k)
        boundaries.insert(static_cast<int>(static_cast<qint64>(k) * bytes.size() / chunks));
    const qint64 gapNs = static_cast<qint64>(m_scenario.chunkGapMs) * 1000000;
    // The delay counts from now, but never from before the line is free, so a late reply also
    // delays every reply queued after it.
    qint64 due = std::max(nowNs() + delayMs * 1000000, m_outLineFreeNs);
    const auto first = m_outbound.size();
    for (int i = 0; i < bytes.size(); ++i) {
        if (boundaries.contains(i))
            due += gapNs;
        due += kByteNs;
        m_outbound.push_back({due, bytes[i]});
    }
    m_outLineFreeNs = due;
    // Every byte from this reply's first due time on is moved to its end plus burstMs. An earlier
    // reply already moved past that start is pulled along. With burstMs 10, reply A leaves at 60
    // ms; reply B starting at 55 ms takes A with it to B's own leave time.
    if (m_scenario.burstMs >= 0 && first < m_outbound.size()) {
        // The adapter passes on what it holds once the line has been quiet for
        // burstMs: a reply leaves whole, together with any still held that it
        // followed closer than that.
        const qint64 firstDue = m_outbound[first].dueNs;
        const qint64 leaves = due + static_cast<qint64>(m_scenario.burstMs) * 1000000;
        for (auto i = m_outbound.size(); i-- > 0 && m_outbound[i].dueNs >= firstDue;)
            m_outbound[i].dueNs = leaves;
    }
    reschedule();
}

void TarvoSimulator::releaseHeld(bool pacer)
{
    QStringList& held = pacer ? m_heldPacer : m_heldDischarge;
    QStringList words;
    // Queue answers one reading, the newest under reverse order, otherwise the oldest; every other
    // mode answers all held readings.
    if (m_scenario.held == HeldMode::Queue && !held.isEmpty())
        words.append(m_scenario.newestFirst ? held.takeLast() : held.takeFirst());
    else
        words.swap(held);
    if (m_scenario.newestFirst)
        std::reverse(words.begin(), words.end());
    // Replies are built now, so answers given in turn follow the release order, not the order
    // asked.
    for (const QString& word : words)
        queueReply(replyFor(word), delayFor(word), word);
}

} // namespace kelto::sim
