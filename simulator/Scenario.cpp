/*
 * Builds a simulator scenario from a text file. Each line that is not blank and not a # comment is
 * split into a key and a value, and applySetting routes the key to firmware, reading,
 * discharge-after, pacing or fault handling. Faults are parsed into a copy that is committed only
 * if the whole fault parses. Command words are normalised by commandWord, and word lists given as
 * empty or "*" match every word. Errors go into the optional error string.
 */
#include "Scenario.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace kelto::sim {

namespace {

// Writes the message only when the caller passed a string, and always returns false, so callers
// can return its result directly.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

WordSet parseWords(const QString& list)
{
    WordSet set;
    // An empty list or "*" means every word. Otherwise each comma-separated item is normalised, so
    // "[crg], nrg" gives {CRG, NRG}.
    if (list.trimmed().isEmpty() || list.trimmed() == QLatin1String("*")) {
        set.all = true;
        return set;
    }
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        set.words.insert(commandWord(part));
    return set;
}

// Rejects text that is not an integer or is below the minimum, and leaves *out unchanged in that
// case.
bool parseInt(const QString& text, int* out, int minimum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < minimum)
        return false;
    *out = value;
    return true;
}

// "MS" or "MS:WORDS"
bool parseTimeAndWords(const QString& arg, int* ms, WordSet* words)
{
    // "200:CRG,NRG" gives 200 ms for CRG and NRG. "200" alone gives 200 ms for all words, because
    // an empty list means all.
    const int colon = arg.indexOf(QLatin1Char(':'));
    if (!parseInt(colon < 0 ? arg : arg.left(colon), ms, 0))
        return false;
    *words = parseWords(colon < 0 ? QString() : arg.mid(colon + 1));
    return true;
}

} // namespace

bool unescapeBytes(const QString& text, QByteArray* bytes)
{
    // Bytes build up in a local buffer, so *bytes is written only when the whole text parses.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\')) {
            out.append(c.toLatin1());
            continue;
        }
        // A trailing lone backslash yields a null character, which fails the \x test below and
        // rejects the text.
        const QChar e = i + 1 < text.size() ? text[++i] : QChar();
        if (e == QLatin1Char('r') || e == QLatin1Char('n') || e == QLatin1Char('t') || e == QLatin1Char('\\')) {
            out.append(e == QLatin1Char('r') ? '\r' : e == QLatin1Char('n') ? '\n' : e == QLatin1Char('t') ? '\t' : '\\');
            continue;
        }
        bool ok = false;
        const int value = e == QLatin1Char('x') ? text.mid(i + 1, 2).toInt(&ok, 16) : 0;
        // Only \x followed by exactly two hex digits passes, so "\x4" at the end or "\q" fails.
        // Then i skips past the two digits.
        if (!ok || text.mid(i + 1, 2).size() != 2)
            return false;
        out.append(static_cast<char>(value));
        i += 2;
    }
    *bytes = out;
    return true;
}

QHash<QString, QString> Scenario::defaultReadings()
{
    // Keys are bare upper-case words, the same form that commandWord produces from "[CRG]".
    return {
        {QStringLiteral("CRG"), QStringLiteral("5.3")},
        {QStringLiteral("NRG"), QStringLiteral("199.6")},
        {QStringLiteral("EVT"), QStringLiteral("200.4")},
        {QStringLiteral("PVT"), QStringLiteral("2150")},
        {QStringLiteral("OCR"), QStringLiteral("41.5")},
        {QStringLiteral("OVT"), QStringLiteral("1980")},
        {QStringLiteral("STP"), QStringLiteral("38")},
        {QStringLiteral("STB"), QStringLiteral("45")},
        {QStringLiteral("BPM"), QStringLiteral("70.0")},
        {QStringLiteral("PAC"), QStringLiteral("60.2")},
        {QStringLiteral("PAW"), QStringLiteral("20.0")},
        {QStringLiteral("PAV"), QStringLiteral("12.1")},
        {QStringLiteral("PRP"), QStringLiteral("250")},
        {QStringLiteral("SRP"), QStringLiteral("300")},
    };
}

QString commandWord(const QString& text)
{
    QString word = text.trimmed().toUpper();
    // At most one bracket is stripped from each end, after trimming and upper-casing, so " [crg] "
    // becomes "CRG".
    if (word.startsWith(QLatin1Char('[')))
        word.remove(0, 1);
    if (word.endsWith(QLatin1Char(']')))
        word.chop(1);
    return word;
}

bool isDischargeReading(const QString& word)
{
    static const QSet<QString> words{QStringLiteral("CRG"), QStringLiteral("NRG"), QStringLiteral("EVT"), QStringLiteral("PVT"),
        QStringLiteral("OCR"), QStringLiteral("OVT"), QStringLiteral("STP"), QStringLiteral("STB")};
    return words.contains(word);
}

bool isPacerReading(const QString& word)
{
    static const QSet<QString> words{QStringLiteral("BPM"), QStringLiteral("PAC"), QStringLiteral("PAW"), QStringLiteral("PAV"),
        QStringLiteral("PRP"), QStringLiteral("SRP")};
    return words.contains(word);
}

bool isWaveformCommand(const QString& word)
{
    // Accepts W01 through W24 and also WSP. W7, W00 and W25 do not match.
    static const QRegularExpression wave(QStringLiteral("^W(0[1-9]|1[0-9]|2[0-4])$"));
    return word == QLatin1String("WSP") || wave.match(word).hasMatch();
}

bool applyFault(Scenario& scenario, const QString& faultText, QString* error)
{
    // A fault that cannot be read leaves the scenario as it was.
    Scenario s = scenario;
    // The fault name is whatever comes before the first '=', in lower case. With no '=' the
    // argument is empty, as in "garbled-version".
    const int eq = faultText.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? faultText : faultText.left(eq)).trimmed().toLower();
    const QString arg = eq < 0 ? QString() : faultText.mid(eq + 1).trimmed();
    if (name == QLatin1String("no-reply")) {
        s.noReply = parseWords(arg);
    } else if (name == QLatin1String("late")) {
        if (!parseTimeAndWords(arg, &s.lateMs, &s.late))
            return fail(error, QStringLiteral("late needs MS[:WORDS], not \"%1\"").arg(arg));
    } else if (name == QLatin1String("over")) {
        s.over = parseWords(arg);
    } else if (name == QLatin1String("banner")) {
        // A bare "banner" means 1500 ms for all words. An argument such as "300:CRG" replaces both
        // values.
        s.bannerMs = 1500;
        s.banner.all = true;
        if (!arg.isEmpty() && !parseTimeAndWords(arg, &s.bannerMs, &s.banner))
            return fail(error, QStringLiteral("banner needs [MS[:WORDS]], not \"%1\"").arg(arg));
    } else if (name == QLatin1String("version")) {
        s.firmware = arg;
    } else if (name == QLatin1String("garbled-version")) {
        s.garbledVersion = true;
    } else if (name == QLatin1String("chunks")) {
        const int colon = arg.indexOf(QLatin1Char(':'));
        // "3:20" gives 3 chunks with a 20 ms gap. Without a colon the gap keeps its earlier value,
        // and a count of 0 is rejected.
        if (!parseInt(colon < 0 ? arg : arg.left(colon), &s.chunks, 1)
            || (colon >= 0 && !parseInt(arg.mid(colon + 1), &s.chunkGapMs, 0)))
            return fail(error, QStringLiteral("chunks needs N[:GAPMS], not \"%1\"").arg(arg));
    } else if (name == QLatin1String("held")) {
        const QString mode = arg.toLower();
        if (mode == QLatin1String("keep"))
            s.held = HeldMode::Keep;
        else if (mode == QLatin1String("drop"))
            s.held = HeldMode::Drop;
        else if (mode == QLatin1String("cancel"))
            s.held = HeldMode::Cancel;
        else if (mode == QLatin1String("newest"))
            s.held = HeldMode::Newest;
        else if (mode == QLatin1String("queue"))
            s.held = HeldMode::Queue;
        else
            return fail(error, QStringLiteral("held is keep, drop, cancel, newest or queue, not \"%1\"").arg(arg));
    } else if (name == QLatin1String("order")) {
        const QString order = arg.toLower();
        if (order != QLatin1String("asked") && order != QLatin1String("reverse"))
            return fail(error, QStringLiteral("order is asked or reverse, not \"%1\"").arg(arg));
        s.newestFirst = order == QLatin1String("reverse");
    } else if (name == QLatin1String("burst")) {
        // A bare "burst" sets 0 ms.
        s.burstMs = 0;
        if (!arg.isEmpty() && !parseInt(arg, &s.burstMs, 0))
            return fail(error, QStringLiteral("burst needs [MS], not \"%1\"").arg(arg));
    } else if (name == QLatin1String("line-end")) {
        const int colon = arg.indexOf(QLatin1Char(':'));
        const QString end = (colon < 0 ? arg : arg.left(colon)).toLower();
        if (end != QLatin1String("lf") && end != QLatin1String("cr") && end != QLatin1String("none"))
            return fail(error, QStringLiteral("line-end needs lf|cr|none[:WORDS], not \"%1\"").arg(arg));
        // lf is "\n", cr is "\r", and none sends no line end. The words after the colon choose
        // which replies this applies to.
        s.lineEnd = end == QLatin1String("lf") ? QByteArray("\n") : end == QLatin1String("cr") ? QByteArray("\r") : QByteArray();
        s.lineEndWords = parseWords(colon < 0 ? QString() : arg.mid(colon + 1));
    } else if (name == QLatin1String("status")) {
        // The last colon is used, so the text itself may contain colons. A colon at position 0
        // (empty text) fails. "OK\r:500" sends the unescaped bytes every 500 ms.
        const qsizetype colon = arg.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0 || !parseInt(arg.mid(colon + 1), &s.statusEveryMs, 1) || !unescapeBytes(arg.left(colon), &s.status))
            return fail(error, QStringLiteral("status needs TEXT:MS, not \"%1\"").arg(arg));
    } else if (name == QLatin1String("vanish-after")) {
        if (!parseInt(arg, &s.vanishAfter, 0))
            return fail(error, QStringLiteral("vanish-after needs a number of commands, not \"%1\"").arg(arg));
    } else {
        return fail(error, QStringLiteral("unknown fault \"%1\"").arg(name));
    }
    // Reached only after every check has passed, so a failed fault leaves the caller's scenario
    // unchanged.
    scenario = std::move(s);
    return true;
}

bool applySetting(Scenario& s, const QString& key, const QString& value, QString* error)
{
    // Keys are matched without regard to case or surrounding blanks. Values reach each branch as
    // given.
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("fault"))
        return applyFault(s, value, error);
    if (k == QLatin1String("firmware")) {
        s.firmware = value.trimmed();
        return true;
    }
    if (k == QLatin1String("reading")) {
        const int eq = value.indexOf(QLatin1Char('='));
        // Rejects a value with no '=' and one with an empty word, such as "=5.1".
        if (eq < 1)
            return fail(error, QStringLiteral("reading needs WORD=TEXT, not \"%1\"").arg(value));
        // Blanks around the answer go; any other byte is sent as given, line noise among them.
        QString answer = value.mid(eq + 1);
        while (answer.endsWith(QLatin1Char(' ')) || answer.endsWith(QLatin1Char('\t')))
            answer.chop(1);
        while (answer.startsWith(QLatin1Char(' ')) || answer.startsWith(QLatin1Char('\t')))
            answer.remove(0, 1);
        s.readings.insert(commandWord(value.left(eq)), answer);
        return true;
    }
    if (k == QLatin1String("discharge-after")) {
        // -1 is the lowest value accepted; anything below it fails.
        if (!parseInt(value, &s.dischargeAfterMs, -1))
            return fail(error, QStringLiteral("discharge-after needs milliseconds or -1, not \"%1\"").arg(value));
        return true;
    }
    if (k == QLatin1String("pacing")) {
        const QString v = value.trimmed().toLower();
        if (v != QLatin1String("on") && v != QLatin1String("off"))
            return fail(error, QStringLiteral("pacing is on or off, not \"%1\"").arg(value));
        s.pacing = v == QLatin1String("on");
        return true;
    }
    return fail(error, QStringLiteral("unknown setting \"%1\"").arg(key));
}

bool loadScenarioFile(Scenario& s, const QString& path, QString* error)
{
    // Settings from lines that come before a bad line stay applied to s. Reading stops at the
    // first failure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        ++lineNumber;
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The key ends at the first whitespace character. "fault  late=200:CRG" gives key "fault"
        // and value "late=200:CRG".
        const int space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString key = space < 0 ? line : line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1).trimmed();
        QString why;
        if (!applySetting(s, key, value, &why))
            return fail(error, QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(why));
    }
    return true;
}

} // namespace kelto::sim
