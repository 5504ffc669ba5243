/*
 * Implements the automation number rules declared in Automation.h. Val, startsWithNumber and
 * parseNumber share three scanners: one strips blanks, one reads &H and &O digits into 16- or
 * 32-bit patterns, and one measures a leading decimal number. CInt, CLng and CSng round or
 * range-check a double, and readStored combines parseNumber with one of them to turn a bad stored
 * text into a named type-mismatch or overflow error. Number text goes through vbExponentStyle, and
 * the display functions build on withDecimals (decimal rounding) and shownNumber (thousands
 * grouping).
 */
#include "Automation.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "EscapedText.h"
#include "PluginError.h"

namespace kelto {

namespace {

// Only space, tab and line feed are skipped; a carriage return or a no-break blank stays in the
// text and ends the number.
bool isSkippedBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

QString withoutBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isSkippedBlank(c))
            out.append(c);
    }
    return out;
}

// Reads digits up to the first one not valid in the radix, so "&H1G" reads as 1; returns 0 when
// the first character is already invalid.
double radixValue(const QString& digits, int radix)
{
    // Up to 4 hex digits are a 16-bit pattern, more a 32-bit one, as the language reads them.
    quint64 acc = 0;
    int count = 0;
    for (QChar c : digits) {
        int d = -1;
        if (c.isDigit())
            d = c.digitValue();
        else if (radix == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
            d = c.toLower().unicode() - 'a' + 10;
        if (d < 0 || d >= radix)
            break;
        acc = acc * radix + d;
        ++count;
        // Checked after every digit, so acc is at most 0xFFFFFFFF before the next multiply and can
        // never wrap the 64-bit accumulator.
        if (acc > 0xFFFFFFFFull)
            raiseError(vberr::Overflow, {});
    }
    if (count == 0)
        return 0;
    // Hex decides by digit count, octal by value: "&HFFFF" (4 digits) gives -1 but "&H0FFFF" (5
    // digits) gives 65535, while octal "177777" (65535) gives -1.
    const bool shortForm = radix == 16 ? count <= 4 : acc <= 0177777;
    if (shortForm)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(acc));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(acc));
}

// Length of the decimal number at the start of s (sign, digits, point, exponent).
int decimalPrefixLength(const QString& s)
{
    // Digits before and after the point count together, so ".5" gives 2 and a lone "+" or "."
    // gives 0.
    int i = 0;
    const int n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && s[i].isDigit()) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && s[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent is taken only with at least one digit, so "12E" and "12E+" both give 2 and
    // leave the marker out of the number.
    if (i < n && QStringLiteral("eEdD").contains(s[i])) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        int expDigits = 0;
        while (j < n && s[j].isDigit()) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    return i;
}

double parseDecimal(QString number)
{
    // The C locale parser does not accept D as an exponent marker, so it is turned into E first;
    // the C locale also means a decimal comma is never read.
    for (QChar& c : number) {
        if (c == QLatin1Char('d') || c == QLatin1Char('D'))
            c = QLatin1Char('E');
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(number, &ok);
    if (!ok) {
        // Out of the double range: the language reports an overflow.
        raiseError(vberr::Overflow, {});
    }
    return v;
}

// Only the first 'e' is changed. QString::number writes "-0" for negative zero, which is returned
// as "0".
QString vbExponentStyle(QString text)
{
    // "1e+07" -> "1E+07", as automation writes exponents.
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text[e] = QLatin1Char('E');
    if (text == QLatin1String("-0"))
        return QStringLiteral("0");
    return text;
}

} // namespace

// Blanks are removed before anything else is read, so "1 2" gives 12. An "&" followed by something
// other than H or O reads the rest as octal ("&17" gives 15); a lone "&" falls through to the
// decimal scan and gives 0.
double Val(const QString& text)
{
    const QString s = withoutBlanks(text);
    if (s.startsWith(QLatin1Char('&')) && s.size() > 1) {
        const QChar kind = s[1].toUpper();
        if (kind == QLatin1Char('H'))
            return radixValue(s.mid(2), 16);
        if (kind == QLatin1Char('O'))
            return radixValue(s.mid(2), 8);
        return radixValue(s.mid(1), 8);
    }
    const int len = decimalPrefixLength(s);
    if (len == 0)
        return 0;
    return parseDecimal(s.left(len));
}

bool startsWithNumber(const QString& text)
{
    const QString s = withoutBlanks(text);
    // Checks only the first digit after the prefix, by the same digit rule radixValue applies, so
    // the answer matches whether Val reads at least one digit.
    if (s.startsWith(QLatin1Char('&')) && s.size() > 1) {
        const QChar kind = s[1].toUpper();
        const bool named = kind == QLatin1Char('H') || kind == QLatin1Char('O');
        const int radix = kind == QLatin1Char('H') ? 16 : 8;
        const int at = named ? 2 : 1;
        if (at >= s.size())
            return false;
        const QChar c = s[at].toLower();
        const int d = c.isDigit() ? c.digitValue() : (radix == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f') ? 10 : -1);
        return d >= 0 && d < radix;
    }
    return decimalPrefixLength(s) > 0;
}

// nearbyint follows the current rounding mode, so 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode rounds halves to even
}

std::int16_t CInt(double value)
{
    const double r = roundHalfEven(value);
    // The negated test also sends NaN to overflow. For example, CInt(32767.5) rounds to 32768 and
    // overflows, while CInt(-32768.5) rounds to -32768 and is accepted.
    if (!(r >= std::numeric_limits<std::int16_t>::min() && r <= std::numeric_limits<std::int16_t>::max()))
        raiseError(vberr::Overflow, {});
    return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double value)
{
    const double r = roundHalfEven(value);
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        raiseError(vberr::Overflow, {});
    return static_cast<std::int32_t>(r);
}

float CSng(double value)
{
    // Values up to half a unit beyond the largest Single still round to it.
    constexpr double kSingleLimit = 3.4028235677973366e38;
    // NaN and both infinities are refused here, before the cast.
    if (std::isnan(value) || std::fabs(value) >= kSingleLimit)
        raiseError(vberr::Overflow, {});
    return static_cast<float>(value);
}

namespace {

enum class Whole { No, Yes };

// Reads a stored text as one number and converts it; what cannot be read, or lies
// beyond the target's range, is refused naming the value and the text found.
template <class Convert>
auto readStored(const QString& text, const QString& what, const QString& source, const char* expected, Whole whole, Convert convert)
{
    const QString shown = quotedValue(text);
    const QString trimmed = text.trimmed();
    double number = 0;
    bool beyond = false;
    bool numeric = parseNumber(trimmed, &number);
    // parseNumber returns false for a decimal beyond the double range, such as "1e400", because it
    // catches the overflow. A text that is wholly one decimal number is therefore reported as
    // overflow and not as unreadable.
    if (!numeric && !trimmed.isEmpty() && decimalPrefixLength(trimmed) == trimmed.size()) {
        numeric = true; // written as a number, but beyond any Double
        beyond = true;
    }
    if (numeric && !beyond) {
        try {
            convert(number);
        } catch (const PluginError& e) {
            if (e.number() != vberr::Overflow)
                throw;
            beyond = true;
        }
    }
    if (beyond)
        raiseError(vberr::Overflow, source,
            QStringLiteral("%1 is out of range: %2 (%3 is expected). Correct it in the file or remove it.")
                .arg(what, shown, QLatin1String(expected)));
    const bool digitsOnly = [&] {
        // A leading "+" is not stripped, so "+300" fails this test and is refused for a whole
        // number.
        const QStringView digits = trimmed.startsWith(QLatin1Char('-')) ? QStringView(trimmed).mid(1) : QStringView(trimmed);
        return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    }();
    if (!numeric || (whole == Whole::Yes && !digitsOnly))
        raiseError(vberr::TypeMismatch, source,
            QStringLiteral("%1 cannot be read: %2 (%3 is expected). Correct it in the file or remove it.")
                .arg(what, shown, QLatin1String(expected)));
    // The same conversion already succeeded above, so this call only produces the value.
    return convert(number);
}

} // namespace

std::int16_t storedInteger(const QString& text, const QString& what, const QString& source)
{
    return readStored(text, what, source, "a whole number from -32768 to 32767 in decimal digits", Whole::Yes, CInt);
}

std::int32_t storedLong(const QString& text, const QString& what, const QString& source)
{
    return readStored(text, what, source, "a whole number from -2147483648 to 2147483647 in decimal digits", Whole::Yes, CLng);
}

float storedSingle(const QString& text, const QString& what, const QString& source)
{
    return readStored(text, what, source, "a number of at most 3.4E+38 in size with \".\" as the decimal separator", Whole::No, CSng);
}

double storedDouble(const QString& text, const QString& what, const QString& source)
{
    return readStored(text, what, source, "a number with \".\" as the decimal separator", Whole::No, [](double v) { return v; });
}

// Unlike numbers, a Boolean is neither trimmed nor case-folded: " True" and "true" are refused.
bool storedBoolean(const QString& text, const QString& what, const QString& source)
{
    if (text == QLatin1String("True"))
        return true;
    if (text == QLatin1String("False"))
        return false;
    raiseError(vberr::TypeMismatch, source,
        QStringLiteral("%1 cannot be read: %2 (True or False is expected). Correct it in the file or remove it.").arg(what, quotedValue(text)));
}

QString singleToString(float value)
{
    // The 'g' form drops trailing zeros and switches to an exponent from 1e7 upward, so 1e7 gives
    // "1E+07".
    return vbExponentStyle(QString::number(static_cast<double>(value), 'g', 7));
}

QString doubleToString(double value)
{
    return vbExponentStyle(QString::number(value, 'g', 15));
}

QString singleToExactString(float value)
{
    // Tries 7 and then 8 significant digits and keeps the first that reads back as the same float;
    // for example, 0.1f already reads back from "0.1". Otherwise 9 digits are written.
    for (int digits = 7; digits < 9; ++digits) {
        const QString text = vbExponentStyle(QString::number(static_cast<double>(value), 'g', digits));
        if (QLocale::c().toFloat(text) == value)
            return text;
    }
    return vbExponentStyle(QString::number(static_cast<double>(value), 'g', 9));
}

QString doubleToExactString(double value)
{
    // The same search for a double, trying 15 and 16 digits before falling back to 17.
    for (int digits = 15; digits < 17; ++digits) {
        const QString text = vbExponentStyle(QString::number(value, 'g', digits));
        if (QLocale::c().toDouble(text) == value)
            return text;
    }
    return vbExponentStyle(QString::number(value, 'g', 17));
}

bool parseNumber(const QString& text, double* value)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    try {
        // Unlike Val, a bare "&" is refused here: only "&H" or "&O" followed by at least one digit
        // is read, and octal digits stop at 7.
        if (s.startsWith(QLatin1Char('&'))) {
            const QString digits = s.mid(2);
            const int radix = s.size() > 1 && s[1].toUpper() == QLatin1Char('H') ? 16 : 8;
            if (digits.isEmpty() || s.size() < 2 || (s[1].toUpper() != QLatin1Char('H') && s[1].toUpper() != QLatin1Char('O')))
                return false;
            for (QChar c : digits) {
                if (!(c.isDigit() || (radix == 16 && QStringLiteral("abcdefABCDEF").contains(c))) || (radix == 8 && c > QLatin1Char('7')))
                    return false;
            }
            *value = radixValue(digits, radix);
            return true;
        }
        if (decimalPrefixLength(s) != s.size())
            return false;
        *value = parseDecimal(s);
        return true;
    } catch (const PluginError&) {
        return false;
    }
}

namespace {

// The decimals a display format gives.
int formatDecimals(const QString& format)
{
    // Counts the 0 or # characters right after the first point, so "0.0#" gives 2 and "# ##0"
    // gives 0.
    const int point = format.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0) {
        for (int i = point + 1; i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
            ++decimals;
    }
    return decimals;
}

// The decimals of a number's automation text ("15.4": 1, "2.5E-05": 6).
int decimalsOf(const QString& text)
{
    // The exponent moves the point: in "2.5E-05" the mantissa has 1 decimal and the exponent -5
    // adds 5, giving 6; "1E+07" gives -7, which is clamped to 0.
    const int e = text.indexOf(QLatin1Char('E'));
    const QString mantissa = e < 0 ? text : text.left(e);
    const int point = mantissa.indexOf(QLatin1Char('.'));
    int decimals = point < 0 ? 0 : static_cast<int>(mantissa.size()) - point - 1;
    if (e >= 0)
        decimals -= text.mid(e + 1).toInt();
    // Beyond what a Double holds, more digits say nothing.
    return std::clamp(decimals, 0, 17);
}

// The number a plain display text stands for.
float shownValue(const QString& shown, float otherwise)
{
    double value = 0;
    return parseNumber(shown, &value) ? static_cast<float>(value) : otherwise;
}

// The value with this many decimals.
QString withDecimals(double value, int decimals)
{
    // Round in decimal, half away from zero, from the 15 significant digits the
    // value stands for, so that 196.45 shows as 196.5 and not as 196.4.
    const bool negative = value < 0;
    // Example: 196.45 with 1 decimal gives digits "196450000000000" and intDigits 3. kept is
    // "1964" and the next digit is 5, so the result is "196.5". For 0.004 with 2 decimals,
    // exponent -3 adds three leading zeros, and kept "000" gives "0.00".
    QString sci = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
    const int ePos = sci.indexOf(QLatin1Char('e'));
    const int exponent = sci.mid(ePos + 1).toInt();
    QString digits = sci.left(ePos).remove(QLatin1Char('.'));
    // Place the digits around the decimal point: intDigits before it.
    int intDigits = exponent + 1;
    if (intDigits <= 0) {
        digits = QString(-intDigits + 1, QLatin1Char('0')) + digits;
        intDigits = 1;
    }
    // Pads with zeros so that the digit after the kept ones exists even when intDigits plus
    // decimals exceeds the 15 digits written.
    if (digits.size() < intDigits + decimals + 1)
        digits += QString(intDigits + decimals + 1 - digits.size(), QLatin1Char('0'));
    QString kept = digits.left(intDigits + decimals);
    if (digits[intDigits + decimals] >= QLatin1Char('5')) {
        int i = kept.size() - 1;
        while (i >= 0) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
                --i;
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        // A carry out of the first digit adds a new leading 1: 9.96 with 1 decimal becomes "99",
        // then "00", then "100", and reads "10.0".
        if (i < 0) {
            kept.prepend(QLatin1Char('1'));
            ++intDigits;
        }
    }
    QString whole = kept.left(intDigits);
    const QString fraction = kept.mid(intDigits);
    while (whole.size() > 1 && whole[0] == QLatin1Char('0'))
        whole.remove(0, 1);
    QString out = whole;
    if (decimals > 0)
        out += QLatin1Char('.') + fraction;
    // A negative value that rounds to all zeros loses its sign, so -0.004 with 2 decimals gives
    // "0.00".
    const bool allZero = std::none_of(kept.cbegin(), kept.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    if (negative && !allZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

// The value with the decimals its automation text holds, the format's at least.
QString formatWithItsDecimals(double value, const QString& text, const QString& format)
{
    // Example: 15.4 with format "0" takes max(0, 1) = 1 decimal and gives "15.4".
    return withDecimals(value, std::max(formatDecimals(format), decimalsOf(text)));
}

// Whether the format puts a blank between the thousands and the hundreds ("# ##0").
bool groupsThousands(const QString& format)
{
    const int point = format.indexOf(QLatin1Char('.'));
    const QString integerPart = point >= 0 ? format.left(point) : format;
    // At least two digit places must stand with the blank: "# ##0" groups, but "0 V" does not.
    return integerPart.contains(QLatin1Char(' ')) && integerPart.count(QLatin1Char('#')) + integerPart.count(QLatin1Char('0')) >= 2;
}

// The blanks an operator may leave between digit groups: copied from a window or a
// printed page, the blank may come as a no-break one.
bool isGroupBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(QChar::Nbsp) || c == QChar(0x202F);
}

} // namespace

bool parseTypedNumber(const QString& text, double* value)
{
    if (parseNumber(text, value))
        return true;
    // Digits grouped by threes, each group after a blank, then any fraction.
    const QString s = text.trimmed();
    // Plain numbers were already taken above, so at least one blank group is required here.
    qsizetype i = s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+')) ? 1 : 0;
    qsizetype lead = 0;
    // The loop stops at a fourth digit, and the test below then refuses it, so "5000 000" is
    // refused. The first group has 1 to 3 digits.
    while (i < s.size() && s[i].isDigit() && lead < 4) {
        ++i;
        ++lead;
    }
    if (lead < 1 || lead > 3)
        return false;
    int groups = 0;
    while (i < s.size() && isGroupBlank(s[i])) {
        // Each blank must be followed by exactly three digits. "50 00" runs out of digits and is
        // refused; "50 0000" leaves a digit where only "." may follow.
        for (int d = 1; d <= 3; ++d) {
            if (i + d >= s.size() || !s[i + d].isDigit())
                return false;
        }
        i += 4;
        ++groups;
    }
    if (groups == 0 || (i < s.size() && s[i] != QLatin1Char('.')))
        return false;
    QString plain = s;
    // With the grouping checked, all group blanks are removed and parseNumber reads the rest,
    // including the fraction.
    plain.removeIf(isGroupBlank);
    return parseNumber(plain, value);
}

QString formatNumber(double value, const QString& format)
{
    const QString text = withDecimals(value, formatDecimals(format));
    // The text from withDecimals is plain, so shownNumber only has to insert the group blanks.
    return groupsThousands(format) ? shownNumber(text) : text;
}

QString shownNumber(const QString& plain)
{
    // A sign, digits and any fraction: an exponent form or a word is kept as it is.
    qsizetype digitsFrom = plain.startsWith(QLatin1Char('-')) || plain.startsWith(QLatin1Char('+')) ? 1 : 0;
    qsizetype digitsTo = digitsFrom;
    // Only a sign, integer digits, then optionally "." and digits are grouped; "1E+07" or ".5"
    // come back unchanged.
    while (digitsTo < plain.size() && plain[digitsTo].isDigit())
        ++digitsTo;
    if (digitsTo == digitsFrom)
        return plain;
    for (qsizetype i = digitsTo; i < plain.size(); ++i) {
        if (!plain[i].isDigit() && !(i == digitsTo && plain[i] == QLatin1Char('.')))
            return plain;
    }
    QString shown = plain;
    // Blanks are inserted every three digits from the right of the integer part, but never before
    // the first digit: "-1234" gives "-1 234", and "123" stays as it is.
    for (qsizetype at = digitsTo - 3; at > digitsFrom; at -= 3)
        shown.insert(at, QLatin1Char(' '));
    return shown;
}

QString formatLimit(float limit, const QString& format)
{
    if (format.isEmpty())
        return shownNumber(singleToString(limit));
    const QString rounded = withDecimals(limit, formatDecimals(format));
    // The rounded text is used only if it reads back as the same float. For 73.5 in "0", "74"
    // fails, so the limit is written with its own 1 decimal as "73.5".
    if (shownValue(rounded, limit) == limit)
        return shownNumber(rounded);
    return shownNumber(formatWithItsDecimals(limit, singleToString(limit), format));
}

QString formatJudged(double reading, const QList<float>& bounds, const QString& format)
{
    const QString rounded = withDecimals(reading, formatDecimals(format));
    // The reading is narrowed to float because it was judged against the float bounds in single
    // precision.
    const float judged = static_cast<float>(reading);
    const float read = shownValue(rounded, judged);
    // side gives -1, 0 or 1. For 15.4 against 15 with format "0", "15" lies on the bound (0) while
    // 15.4 lies above it (1), so "15.4" is written; a reading of 15.6 shows as "16", since both
    // lie above.
    const auto side = [](float value, float bound) { return (value > bound) - (value < bound); };
    for (const float bound : bounds) {
        if (side(read, bound) != side(judged, bound))
            return shownNumber(formatWithItsDecimals(reading, doubleToString(reading), format));
    }
    return shownNumber(rounded);
}

} // namespace kelto
