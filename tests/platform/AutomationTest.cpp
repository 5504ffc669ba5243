/*
 * Tests the text and number conversions of the automation layer. Val reads the leading number of
 * any text and never fails, while CInt, CLng and CSng round and raise Overflow outside their type.
 * The stored readers refuse with a PluginError that names the value, its text and what was
 * expected. The rest checks that numbers are written and read the same under any default locale,
 * and that a judged reading or a limit is printed with enough digits to stay on its own side of a
 * bound.
 */
#include <QLocale>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

#include "tests/support/Errors.h"

#include "platform/Automation.h"
#include "platform/PluginError.h"

using namespace kelto;

namespace {


} // namespace

// Val stops at the first character that cannot continue a number, so units such as " s" or "J" are
// dropped. A leading "+" or a missing zero before the point are both read.
TEST(Val, ReadsTheLeadingNumberOfAText)
{
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("12.7 s")), 12.7);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("  -3.5J")), -3.5);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("+8")), 8);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral(".5")), 0.5);
}

// These three characters are skipped even inside a number, so "1 2\t3\n4" reads as 1234 rather
// than stopping at 1 after the first blank.
TEST(Val, SkipsBlanksTabsAndLineFeedsAnywhere)
{
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("1 2\t3\n4")), 1234);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("- 1 . 5")), -1.5);
}

// A carriage return is not among the skipped characters, so "12\r34" ends at 12.
TEST(Val, StopsAtACarriageReturnAndAtADecimalComma)
{
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("12\r34")), 12);
    // A decimal comma is not a separator: the number ends before it.
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("196,4")), 196);
}

// "D" marks an exponent as "E" does: "2d-2" is 2 × 10^-2 = 0.02.
TEST(Val, ReadsExponentsWrittenWithEOrD)
{
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("1.5E3")), 1500);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("2d-2")), 0.02);
    // An exponent mark without digits ends the number.
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("7E")), 7);
}

// &H is hex and &O octal: 1F = 16 + 15 = 31, and octal 17 = 8 + 7 = 15. Four hex digits are read
// as a signed 16-bit pattern, so &HFFFF gives -1, not 65535. Eight digits are compared with
// hresult of the same pattern.
TEST(Val, ReadsHexAndOctalPrefixes)
{
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&H1F")), 31);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&O17")), 15);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&HFFFF")), -1); // a 16-bit pattern
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&H8004A22A")), static_cast<double>(hresult(0x8004A22A)));
}

// Text without a readable number gives 0 instead of an error: empty, letters only, a lone sign, or
// an unknown prefix such as &X.
TEST(Val, GivesZeroForTextWithoutANumber)
{
    EXPECT_DOUBLE_EQ(Val(QString()), 0);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("NOSYNC")), 0);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("-")), 0);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&X12")), 0);
}

// Halves go to the even neighbour: 0.5 → 0, 1.5 → 2, 2.5 → 2, -2.5 → -2. 2.51 is not a half, so it
// goes up to 3.
TEST(WholeNumbers, RoundHalvesToTheEvenNeighbour)
{
    EXPECT_EQ(CInt(0.5), 0);
    EXPECT_EQ(CInt(1.5), 2);
    EXPECT_EQ(CInt(2.5), 2);
    EXPECT_EQ(CInt(-2.5), -2);
    EXPECT_EQ(CLng(3.5), 4);
    EXPECT_EQ(CLng(2.51), 3);
}

// The range is checked after rounding. 32767.4 rounds to 32767 and is taken, but 32767.5 rounds to
// the even 32768, one past the Integer range, so it overflows. NaN has no whole value and also
// overflows.
TEST(WholeNumbers, RaiseOverflowOutsideTheirRange)
{
    EXPECT_EQ(CInt(32767.4), 32767);
    EXPECT_EQ(errorNumberOf([] { CInt(32767.5); }), vberr::Overflow);
    EXPECT_EQ(CInt(-32768), -32768);
    EXPECT_EQ(errorNumberOf([] { CInt(-32769); }), vberr::Overflow);
    EXPECT_EQ(CLng(2147483647.0), 2147483647);
    EXPECT_EQ(errorNumberOf([] { CLng(2147483648.0); }), vberr::Overflow);
    EXPECT_EQ(errorNumberOf([] { CLng(std::nan("")); }), vberr::Overflow);
    EXPECT_EQ(errorNumberOf([] { CSng(1e300); }), vberr::Overflow);
    // The largest Single as written reads back to itself.
    EXPECT_EQ(CSng(QLocale::c().toDouble(singleToExactString(std::numeric_limits<float>::max()))), std::numeric_limits<float>::max());
}

// Surrounding blanks are allowed in a stored Long. A stored Boolean must be exactly "True" or
// "False", so the lowercase row below is refused.
TEST(StoredNumbers, ReadWhatIsTheValueAndRefuseByNameWhatCannotBeReadOrIsOutOfRange)
{
    EXPECT_EQ(storedLong(QStringLiteral(" 300 "), QStringLiteral("The ID")), 300);
    EXPECT_EQ(storedLong(QStringLiteral("-2147483648"), QStringLiteral("The ID")), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(storedInteger(QStringLiteral("-1"), QStringLiteral("The index")), -1);
    EXPECT_EQ(storedSingle(QStringLiteral("196.4"), QStringLiteral("The energy")), 196.4f);
    EXPECT_EQ(storedDouble(QStringLiteral("-1.5E+300"), QStringLiteral("The reading")), -1.5e300);
    EXPECT_TRUE(storedBoolean(QStringLiteral("True"), QStringLiteral("The flag")));
    EXPECT_FALSE(storedBoolean(QStringLiteral("False"), QStringLiteral("The flag")));

    // read: the call that must throw. text: echoed, quoted, in the description. expected: a
    // fragment the description must contain. number: the expected error number.
    struct Refused {
        std::function<void()> read;
        const char* text;
        const char* expected;
        std::int32_t number;
    };
    // Each closure captures a pointer to a string literal, which lives for the whole program, so
    // the closure can run later inside the loop.
    const auto asLong = [](const char* text) { return [text] { storedLong(QLatin1String(text), QStringLiteral("The Filter of the test element"), QStringLiteral("src")); }; };
    const auto asSingle = [](const char* text) { return [text] { storedSingle(QLatin1String(text), QStringLiteral("The Filter of the test element"), QStringLiteral("src")); }; };
    // The Overflow rows hold numbers that parse but lie outside the type. The TypeMismatch rows
    // hold texts the type does not accept as written: a sign, an exponent, hex or a fraction for a
    // Long, and a comma, units or inner blanks for a Single. &HFFFF is refused by storedInteger
    // although Val reads it as -1.
    const Refused refused[] = {
        {asLong("-1e308"), "-1e308", "-2147483648 to 2147483647", vberr::Overflow},
        {asLong("2147483648"), "2147483648", "-2147483648 to 2147483647", vberr::Overflow},
        {asLong("1e999"), "1e999", "-2147483648 to 2147483647", vberr::Overflow},
        {[] { storedInteger(QStringLiteral("32768"), QStringLiteral("The Filter of the test element"), QStringLiteral("src")); }, "32768", "-32768 to 32767", vberr::Overflow},
        {asSingle("1e39"), "1e39", "3.4E+38", vberr::Overflow},
        {[] { storedDouble(QStringLiteral("1e999"), QStringLiteral("The Filter of the test element"), QStringLiteral("src")); }, "1e999", "\".\" as the decimal separator", vberr::Overflow},
        // Rounded, taken in part or read as 0, each would be another value.
        {asLong("299.5"), "299.5", "-2147483648 to 2147483647 in decimal digits", vberr::TypeMismatch},
        {asLong("+300"), "+300", "in decimal digits", vberr::TypeMismatch},
        {asLong("12abc"), "12abc", "in decimal digits", vberr::TypeMismatch},
        {asLong("&H1FFFFFFFF"), "&H1FFFFFFFF", "in decimal digits", vberr::TypeMismatch},
        {asLong("3e2"), "3e2", "in decimal digits", vberr::TypeMismatch},
        {[] { storedInteger(QStringLiteral("&HFFFF"), QStringLiteral("The Filter of the test element"), QStringLiteral("src")); }, "&HFFFF", "-32768 to 32767", vberr::TypeMismatch},
        {asSingle("abc"), "abc", "\".\" as the decimal separator", vberr::TypeMismatch},
        {asSingle(""), "", "\".\" as the decimal separator", vberr::TypeMismatch},
        {asSingle("NaN"), "NaN", "\".\" as the decimal separator", vberr::TypeMismatch},
        {asSingle("0x64"), "0x64", "\".\" as the decimal separator", vberr::TypeMismatch},
        {asSingle("1,5"), "1,5", "\".\" as the decimal separator", vberr::TypeMismatch},
        {asSingle("196.4 J"), "196.4 J", "\".\" as the decimal separator", vberr::TypeMismatch},
        {asSingle("1 00"), "1 00", "\".\" as the decimal separator", vberr::TypeMismatch},
        {[] { storedBoolean(QStringLiteral("true"), QStringLiteral("The Filter of the test element"), QStringLiteral("src")); }, "true", "True or False", vberr::TypeMismatch},
    };
    // Any return without a throw fails the row. The description starts with the name, then "is out
    // of range" for Overflow or "cannot be read" otherwise, then the quoted text, e.g. The Filter
    // of the test element is out of range: "32768".
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        try {
            r.read();
            ADD_FAILURE() << "not refused";
        } catch (const PluginError& e) {
            EXPECT_EQ(e.number(), r.number);
            EXPECT_EQ(e.source(), QStringLiteral("src"));
            const QString said = r.number == vberr::Overflow ? QStringLiteral("is out of range") : QStringLiteral("cannot be read");
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("The Filter of the test element %1: \"%2\"").arg(said, QLatin1String(r.text))))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String(r.expected))) << e.description().toStdString();
        }
    }
}

// Singles are written to 7 significant digits and Doubles to 15, so 1/3 shows fifteen 3s. Negative
// zero is written as "0", and large values switch to an E+ exponent.
TEST(NumberText, SingleKeepsSevenSignificantDigitsDoubleFifteen)
{
    EXPECT_EQ(singleToString(196.4f), QStringLiteral("196.4"));
    EXPECT_EQ(singleToString(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(singleToString(1234567.0f), QStringLiteral("1234567"));
    EXPECT_EQ(doubleToString(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(doubleToString(1.0 / 3.0), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(doubleToString(-0.0), QStringLiteral("0"));
    EXPECT_EQ(doubleToString(1e20), QStringLiteral("1E+20"));
}

// The expected texts here use a full stop and blank groups, so they would differ if the German or
// French default separators leaked into the output.
TEST(NumberText, IsTheSameUnderAGermanOrAFrenchLocale)
{
    // Values and limits: a full stop before the decimals and a blank between the
    // thousands and the hundreds, whatever the locale's own separators.
    const struct {
        double value;
        const char* format;
        // formatNumber groups only where the format does. The other three columns group whatever
        // the format.
        const char* formatted; // formatNumber: the format's own group
        const char* judged;    // formatJudged without bounds
        // The limit keeps its own Single digits past the format: 12345.67 stays .67 under "#
        // ##0.0".
        const char* limit;     // formatLimit of the value as a Single
        const char* shown;     // shownNumber of its automation text
    } rows[] = {
        {0, "# ##0.0", "0.0", "0.0", "0.0", "0"},
        {999, "# ##0", "999", "999", "999", "999"},
        {1000, "# ##0", "1 000", "1 000", "1 000", "1 000"},
        {5000.4, "# ##0.0", "5 000.4", "5 000.4", "5 000.4", "5 000.4"},
        {12345.67, "# ##0.0", "12 345.7", "12 345.7", "12 345.67", "12 345.67"},
        {-12345.67, "# ##0.0", "-12 345.7", "-12 345.7", "-12 345.67", "-12 345.67"},
        {-999.5, "# ##0", "-1 000", "-1 000", "-999.5", "-999.5"},
        {1234567.25, "# ##0.0", "1 234 567.3", "1 234 567.3", "1 234 567.3", "1 234 567"},
        // A format without a group, as the settings' table prints: a reading and a
        // limit are still shown in the one notation.
        {5000, "0.0", "5000.0", "5 000.0", "5 000.0", "5 000"},
    };
    // The default locale is saved and restored after the loop, so later tests do not run under
    // German or French.
    const QLocale previous;
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(doubleToString(196.4), QStringLiteral("196.4"));
        for (const auto& r : rows) {
            SCOPED_TRACE(r.value);
            const QString format = QLatin1String(r.format);
            EXPECT_EQ(formatNumber(r.value, format), QLatin1String(r.formatted));
            EXPECT_EQ(formatJudged(r.value, {}, format), QLatin1String(r.judged));
            EXPECT_EQ(formatLimit(static_cast<float>(r.value), format), QLatin1String(r.limit));
            EXPECT_EQ(shownNumber(singleToString(static_cast<float>(r.value))), QLatin1String(r.shown));
        }
        double v = 0;
        EXPECT_TRUE(parseNumber(QStringLiteral("196.4"), &v));
        EXPECT_DOUBLE_EQ(v, 196.4);
        // A decimal comma is refused even where the default locale writes one.
        EXPECT_FALSE(parseNumber(QStringLiteral("196,4"), &v));
    }
    QLocale::setDefault(previous);
}

// The whole text must be one number, with blanks allowed only around it. Trailing units, empty
// text, a bare &H and an overflowing 1e999 are all refused.
TEST(ParseNumber, AcceptsOnlyAWholeNumberText)
{
    double v = 0;
    EXPECT_TRUE(parseNumber(QStringLiteral(" -3e2 "), &v));
    EXPECT_DOUBLE_EQ(v, -300);
    EXPECT_TRUE(parseNumber(QStringLiteral("&HFF"), &v));
    EXPECT_DOUBLE_EQ(v, 255);
    EXPECT_FALSE(parseNumber(QStringLiteral("12 s"), &v));
    EXPECT_FALSE(parseNumber(QString(), &v));
    EXPECT_FALSE(parseNumber(QStringLiteral("&H"), &v));
    EXPECT_FALSE(parseNumber(QStringLiteral("1e999"), &v));

    // Typed, a number may also stand as values and limits are shown; stored, never.
    const struct {
        const char* text;
        bool typed; // parseTypedNumber takes it
        double value;
    } typings[] = {
        {"5 000.0", true, 5000}, {" -12 345.67 ", true, -12345.67}, {"1 234 567", true, 1234567}, {"999", true, 999},
        {"5\u00a0000.4", true, 5000.4}, {"5\u202f000", true, 5000}, {"+1 000.", true, 1000}, {"-3e2", true, -300},
        {"50 00", false, 0}, {"5  000", false, 0}, {"5 00", false, 0}, {"1234 567", false, 0}, {"5 000 J", false, 0},
        {"5 000.0.0", false, 0}, {"5 000e3", false, 0}, {"1,5", false, 0}, {"1 000,5", false, 0}, {"", false, 0},
    };
    for (const auto& t : typings) {
        const QString text = QString::fromUtf8(t.text);
        SCOPED_TRACE(t.text);
        v = 0;
        EXPECT_EQ(parseTypedNumber(text, &v), t.typed);
        if (t.typed) {
            EXPECT_DOUBLE_EQ(v, t.value);
        }
        // parseNumber takes exactly what parseTypedNumber takes, except text containing any of the
        // three group separators.
        EXPECT_EQ(parseNumber(text, &v), t.typed && !text.contains(QLatin1Char(' ')) && !text.contains(QChar(0xa0)) && !text.contains(QChar(0x202f)));
    }
}

// The format's decimals are always printed: 200 with "0.0" gives "200.0". 12 under "# ##0" has no
// thousands, so it gets no blank.
TEST(FormatNumber, WritesTheFormatsOfTheMeasurements)
{
    EXPECT_EQ(formatNumber(12.7, QStringLiteral("0")), QStringLiteral("13"));
    EXPECT_EQ(formatNumber(196.4, QStringLiteral("0.0")), QStringLiteral("196.4"));
    EXPECT_EQ(formatNumber(200, QStringLiteral("0.0")), QStringLiteral("200.0"));
    EXPECT_EQ(formatNumber(12, QStringLiteral("# ##0")), QStringLiteral("12"));
    // "# ##" puts a blank between the thousands and the hundreds; a format without
    // the group, as the settings' table prints with, none.
    EXPECT_EQ(formatNumber(1234, QStringLiteral("# ##0")), QStringLiteral("1 234"));
    EXPECT_EQ(formatNumber(1234567.25, QStringLiteral("# ##0.0")), QStringLiteral("1 234 567.3"));
    EXPECT_EQ(formatNumber(5000, QStringLiteral("0.0")), QStringLiteral("5000.0"));
    EXPECT_EQ(formatNumber(0, QStringLiteral("# ##0.0")), QStringLiteral("0.0"));
}

// Halves go away from zero, judged on the decimal digits: 196.45 gives 196.5, and 9.96 carries to
// 10.0. A value that rounds to zero loses its sign, so -0.04 gives "0.0".
TEST(FormatNumber, RoundsHalvesAwayFromZeroInDecimal)
{
    EXPECT_EQ(formatNumber(2.5, QStringLiteral("0")), QStringLiteral("3"));
    EXPECT_EQ(formatNumber(-2.5, QStringLiteral("0")), QStringLiteral("-3"));
    EXPECT_EQ(formatNumber(196.45, QStringLiteral("0.0")), QStringLiteral("196.5"));
    EXPECT_EQ(formatNumber(9.96, QStringLiteral("0.0")), QStringLiteral("10.0"));
    EXPECT_EQ(formatNumber(999.96, QStringLiteral("# ##0.0")), QStringLiteral("1 000.0"));
    EXPECT_EQ(formatNumber(0.04, QStringLiteral("0.0")), QStringLiteral("0.0"));
    EXPECT_EQ(formatNumber(-0.04, QStringLiteral("0.0")), QStringLiteral("0.0"));
}

// If plain rounding would print a reading on a bound, or on the bound's other side, more digits
// are kept. 15.4 against 15 would print "15", which reads as on the limit, so "15.4" is printed.
// 73.6 against 73.5 prints "74", which is still beyond. With no bounds, 15.4 rounds to "15".
TEST(FormatNumber, AJudgedReadingOrALimitNeverReadsOnAnotherSideOfTheLimitThanItIs)
{
    const QString whole = QStringLiteral("# ##0");
    const struct {
        double reading;
        QList<float> bounds;
        const char* format;
        const char* printed;
    } readings[] = {
        {15.4, {15}, "# ##0", "15.4"},   // failed: "15" would stand on the limit
        {5.3, {15, 5}, "# ##0", "5.3"},  // failed against the second standard only
        {20.4, {20}, "# ##0", "20.4"},
        {63.4, {63, 57}, "# ##0", "63.4"},
        {56.6, {63, 57}, "# ##0", "56.6"},
        {14.6, {15}, "# ##0", "14.6"},   // passed: "15" would read as on the limit
        {73.6, {73.5f}, "# ##0", "74"},  // "74" stands beyond 73.5 as the reading does
        {8.7, {15}, "# ##0", "9"},
        {15, {15}, "# ##0", "15"},
        {1234.54, {1234.5f}, "# ##0.0", "1 234.54"},
        {5000.44, {5000.4f}, "# ##0.0", "5 000.44"}, // "5 000.4" would stand on the limit
        {-12345.6, {-12346}, "# ##0", "-12 345.6"}, // "-12 346" would stand on the limit
        {104.2, {115, 85}, "# ##0.0", "104.2"},
        {15.4, {}, "# ##0", "15"},
    };
    for (const auto& r : readings)
        EXPECT_EQ(formatJudged(r.reading, r.bounds, QLatin1String(r.format)), QLatin1String(r.printed)) << r.reading;
    // A limit keeps its own decimals when the format has fewer (73.5 stays "73.5") and gets
    // padding when it has more (115 becomes "115.0").
    EXPECT_EQ(formatLimit(73.5f, whole), QStringLiteral("73.5"));
    EXPECT_EQ(formatLimit(1234.25f, whole), QStringLiteral("1 234.25"));
    EXPECT_EQ(formatLimit(63, whole), QStringLiteral("63"));
    EXPECT_EQ(formatLimit(115, QStringLiteral("# ##0.0")), QStringLiteral("115.0"));
}

// Exact texts carry as many digits as needed to read back to the same bits: 0.1 + 0.2 needs
// seventeen.
TEST(NumberText, ExactTextReadsBackToTheSameNumber)
{
    EXPECT_EQ(doubleToExactString(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(doubleToExactString(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(singleToExactString(196.4f), QStringLiteral("196.4"));
    // A quotient whose decimals do not end is written and read back through the C locale, and must
    // give the identical float.
    const float awkward = 16777215.0f / 3.0f;
    EXPECT_EQ(QLocale::c().toFloat(singleToExactString(awkward)), awkward);
}
