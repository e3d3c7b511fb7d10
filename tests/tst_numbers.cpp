// The number routines: reading an integer the user typed (decimal, or hexadecimal after "$", "x" or
// "0x"), and the decimal and hexadecimal texts the tools show.

#include "core/IoStatus.h"
#include "core/Numbers.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <optional>

using namespace tessevo;

namespace {
constexpr std::int32_t kFallback = 777;   // a value no row reads, so a wrong fallback shows
}

// Qt Test runs the private slots one by one, and a slot named with the suffix _data fills the
// table for the slot it is named after, which then runs once per row. The slots share no members,
// so a row depends only on its own columns. Refused rows still carry a 0 in the value column
// because a row must fill every column; the test bodies never compare that 0.
class tst_Numbers : public QObject {
    Q_OBJECT

private slots:
    // ---- Reading ----
    void parse_data()
    {
        // Column names and types are matched at run time: QFETCH must ask for the same name and
        // type, and the streamed values must fit the column order. A plain literal is turned into
        // a QString by Qt Test.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");

        // Accepted decimal forms.
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("two leading spaces") << "  42" << true << 42;
        QTest::newRow("many leading spaces") << "        42" << true << 42;
        QTest::newRow("minus") << "-7" << true << -7;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("minus zero") << "-0" << true << 0;
        QTest::newRow("leading zeros") << "000042" << true << 42;
        // The limit is on the value and not on the number of characters, so leading zeros must not
        // count towards an overflow check.
        QTest::newRow("many leading zeros") << "0000000000000000000042" << true << 42;
        QTest::newRow("spaces then sign") << "   -12" << true << -12;
        QTest::newRow("largest") << "2147483647" << true << std::numeric_limits<int>::max();
        // The magnitude 2147483648 is one more than the largest int, so a reader that builds the
        // positive number in 32 bits and negates it afterwards would fail here.
        QTest::newRow("smallest") << "-2147483648" << true << std::numeric_limits<int>::min();
        QTest::newRow("smallest with zeros") << "-0002147483648" << true << std::numeric_limits<int>::min();

        // Accepted hexadecimal forms.
        QTest::newRow("dollar lower") << "$1f" << true << 31;
        QTest::newRow("dollar upper") << "$1F" << true << 31;
        QTest::newRow("x upper digits") << "x1F" << true << 31;
        QTest::newRow("X prefix") << "X1f" << true << 31;
        QTest::newRow("0x prefix") << "0x1f" << true << 31;
        QTest::newRow("0X prefix") << "0X1F" << true << 31;
        QTest::newRow("spaces then dollar") << "  $10" << true << 16;
        QTest::newRow("spaces then 0x") << "  0x10" << true << 16;
        QTest::newRow("hex zero") << "$0" << true << 0;
        // Hexadecimal names a 32-bit pattern, not a magnitude: $FFFFFFFF is 4294967295, which as a
        // signed 32-bit value is 4294967295 - 4294967296 = -1. Decimal text gets no such wrap, as
        // the "one past largest" row shows.
        QTest::newRow("all ones is -1") << "$FFFFFFFF" << true << -1;
        QTest::newRow("top bit") << "$80000000" << true << std::numeric_limits<int>::min();
        QTest::newRow("largest positive hex") << "$7FFFFFFF" << true << std::numeric_limits<int>::max();
        // Twelve digits are fine as long as the significant ones fit in eight; here only FF
        // counts, giving 255.
        QTest::newRow("hex leading zeros past 8 digits") << "$0000000000FF" << true << 255;
        QTest::newRow("0x then leading zeros") << "0x00000000FFFFFFFF" << true << -1;
        QTest::newRow("hex mixed case") << "$aBcD" << true << 0xABCD;

        // Refused.
        QTest::newRow("trailing blank") << "42 " << false << 0;
        // Spaces are skipped in front only. A blank after the number makes the whole text invalid,
        // in both notations.
        QTest::newRow("hex trailing blank") << "$1F " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        QTest::newRow("minus alone") << "-" << false << 0;
        QTest::newRow("plus alone") << "+" << false << 0;
        QTest::newRow("dollar alone") << "$" << false << 0;
        QTest::newRow("x alone") << "x" << false << 0;
        // The leading 0 must not be read as a finished number once an x follows it; a prefix needs
        // at least one digit behind it.
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("0X alone") << "0X" << false << 0;
        // A sign belongs to the decimal form only. A negative value in hexadecimal is written
        // through its bit pattern, as $FFFFFFFF for -1.
        QTest::newRow("sign before dollar") << "-$1F" << false << 0;
        QTest::newRow("plus before dollar") << "+$1F" << false << 0;
        QTest::newRow("sign before 0x") << "-0x1F" << false << 0;
        QTest::newRow("one past largest") << "2147483648" << false << 0;
        QTest::newRow("one past smallest") << "-2147483649" << false << 0;
        QTest::newRow("far too large") << "99999999999999999999999" << false << 0;
        // This is 2^32, whose low 32 bits are all zero, so a reader that dropped the high bits
        // would return 0 instead of refusing.
        QTest::newRow("hex one digit too many") << "$100000000" << false << 0;
        QTest::newRow("hex far too large") << "$FFFFFFFFFFFFFFFFF" << false << 0;
        QTest::newRow("blank after dollar") << "$ 1" << false << 0;
        QTest::newRow("blank after sign") << "- 5" << false << 0;
        QTest::newRow("double sign") << "--5" << false << 0;
        // Only the space character is skipped in front. Tabs, newlines and the no-break space
        // count as wrong characters, so a general whitespace trim in the reader would break these
        // rows.
        QTest::newRow("leading tab") << "\t42" << false << 0;
        QTest::newRow("trailing tab") << "42\t" << false << 0;
        QTest::newRow("leading newline") << "\n42" << false << 0;
        QTest::newRow("no-break space") << QString(QChar(0x00A0)) + "42" << false << 0;
        // The characters here are digits to Unicode (a 4 and a 2), so a reader that relied on
        // QChar::isDigit would accept them. Only ASCII digits and letters may pass.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0664\u0662") << false << 0;
        QTest::newRow("fullwidth digits") << QString::fromUtf8("\uFF14\uFF12") << false << 0;
        QTest::newRow("superscript two") << QString::fromUtf8("4\u00B2") << false << 0;
        QTest::newRow("fullwidth hex letter") << QString::fromUtf8("$\uFF21") << false << 0;
        QTest::newRow("hex digit in decimal") << "1F" << false << 0;
        QTest::newRow("g is not hex") << "$1G" << false << 0;
        QTest::newRow("decimal point") << "4.2" << false << 0;
        QTest::newRow("thousands separator") << "1,000" << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("two prefixes") << "$0x1" << false << 0;
        // The prefix counts only directly at the start of the number, after any spaces; a second
        // zero before the x makes this a decimal text with a wrong character.
        QTest::newRow("x after leading zeros") << "00x1" << false << 0;
        QTest::newRow("h suffix") << "1Fh" << false << 0;
        // The text is joined from parts because a C string literal with a NUL inside would end
        // there and arrive as plain "4", which is valid.
        QTest::newRow("nul inside") << QString("4") + QChar(0) + "2" << false << 0;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);

        const auto tried = TryParseInteger(text);
        QCOMPARE(tried.has_value(), valid);
        // The fallback differs from the 0 in the refused rows, so a reader that returned 0 on
        // failure would be noticed.
        QCOMPARE(ParseIntegerOr(text, kFallback), valid ? value : kFallback);
        if (valid) {
            QCOMPARE(*tried, value);
            QCOMPARE(ParseInteger(text), value);
        } else {
            try {
                // Only ConvertError is caught, so a different exception type fails the test. QFAIL
                // reports and leaves the function, so it does not end up in the handler.
                ParseInteger(text);
                QFAIL("ParseInteger accepted an invalid text");
            } catch (const ConvertError& error) {
                QCOMPARE(error.Message(), QString("'%1' n'est pas une valeur entière correcte").arg(text));
            }
        }
        // The position reading reads every text the 32-bit reading takes as 0 .. 2^31 - 1, and every
        // negative decimal, as the same value; what the 32-bit reading refuses for its form it refuses.
        const bool hexadecimal = text.trimmed().startsWith('$') || text.trimmed().startsWith('x')
            || text.trimmed().startsWith('X') || text.trimmed().startsWith("0x") || text.trimmed().startsWith("0X");
        // Hexadecimal texts with the top bit set are left out because the two readings differ by
        // design: $FFFFFFFF is -1 in 32 bits but 4294967295 as a position. Refused rows are left
        // out too, since a text such as 2147483648 is too large for one reading and valid for the
        // other.
        if (valid && (value >= 0 || !hexadecimal))
            QCOMPARE(TryParsePosition(text), std::optional<std::int64_t>(value));
        QCOMPARE(PeekIoStatus(), 0);   // reading a number is not a file operation: no I/O status behind
    }

    // The reading of a typed position or size: as before below 2^31, 64-bit beyond, and refused as
    // before for its form or past 2^63 - 1.
    void parsePosition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The column is qint64, so every value below is streamed as exactly that type; a bare int
        // literal would not match the column.
        QTest::addColumn<qint64>("value");
        const qint64 top = std::numeric_limits<qint64>::max();

        // Read as before.
        QTest::newRow("as before: zero") << "0" << true << qint64(0);
        QTest::newRow("as before: spaces then 42") << "  42" << true << qint64(42);
        QTest::newRow("as before: 2^31 - 1") << "2147483647" << true << qint64(2147483647);
        QTest::newRow("as before: $7FFFFFFF") << "$7FFFFFFF" << true << qint64(2147483647);
        QTest::newRow("as before: -5") << "-5" << true << qint64(-5);
        // Negative positions are still limited to the 32-bit range although positive ones reach
        // 2^63 - 1; the "below -2^31" row holds the other side of this limit.
        QTest::newRow("as before: lowest") << "-2147483648" << true << qint64(-2147483648LL);

        // Read as 64-bit where the 32-bit reading refuses or wraps.
        QTest::newRow("64-bit: 2^31") << "2147483648" << true << (qint64(1) << 31);
        QTest::newRow("64-bit: $80000000 is no longer negative") << "$80000000" << true << (qint64(1) << 31);
        QTest::newRow("64-bit: $FFFFFFFF is no longer -1") << "$FFFFFFFF" << true << qint64(0xFFFFFFFF);
        // Addition binds tighter than the streaming operator, so 2^32 + 1 = 4294967297 is computed
        // first and streamed as one value.
        QTest::newRow("64-bit: 4 GiB + 1") << "4294967297" << true << (qint64(1) << 32) + 1;
        QTest::newRow("64-bit: $100000000") << "$100000000" << true << (qint64(1) << 32);
        // The digit 8 followed by ten zeros is 8 * 16^10 = 2^3 * 2^40 = 2^43.
        QTest::newRow("64-bit: 0x prefix, 8 TiB") << "0x80000000000" << true << (qint64(1) << 43);
        QTest::newRow("64-bit: 64 GB card") << "64000000000" << true << qint64(64000000000LL);
        QTest::newRow("64-bit: 2^63 - 1") << "9223372036854775807" << true << top;
        QTest::newRow("64-bit: $7FFFFFFFFFFFFFFF") << "$7FFFFFFFFFFFFFFF" << true << top;
        QTest::newRow("64-bit: plus sign") << "+4294967296" << true << (qint64(1) << 32);
        QTest::newRow("64-bit: leading zeros past 19 digits") << "0000000000000004294967296" << true << (qint64(1) << 32);
        QTest::newRow("64-bit: hex leading zeros past 16 digits") << "$00000000000000000001" << true << qint64(1);

        // Still refused.
        QTest::newRow("refused: 2^63") << "9223372036854775808" << false << qint64(0);
        // In this reading the top bit is not a sign: 2^63 is out of range and is refused instead
        // of wrapping to a negative position.
        QTest::newRow("refused: $8000000000000000") << "$8000000000000000" << false << qint64(0);
        QTest::newRow("refused: $FFFFFFFFFFFFFFFF") << "$FFFFFFFFFFFFFFFF" << false << qint64(0);
        QTest::newRow("refused: far too large") << "99999999999999999999999" << false << qint64(0);
        QTest::newRow("refused: below -2^31") << "-2147483649" << false << qint64(0);
        QTest::newRow("refused: large negative") << "-4294967296" << false << qint64(0);
        QTest::newRow("refused: trailing blank") << "4294967296 " << false << qint64(0);
        QTest::newRow("refused: sign before prefix") << "-$100000000" << false << qint64(0);
        QTest::newRow("refused: empty") << "" << false << qint64(0);
        QTest::newRow("refused: prefix alone") << "0x" << false << qint64(0);
        QTest::newRow("refused: letters") << "abc" << false << qint64(0);
    }

    void parsePosition()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto tried = TryParsePosition(text);
        QCOMPARE(tried.has_value(), valid);
        if (valid) {
            // The cast is needed because QCOMPARE wants the same type on both sides, and qint64
            // and std::int64_t are different types on some platforms.
            QCOMPARE(*tried, std::int64_t(value));
            QCOMPARE(ParsePosition(text), std::int64_t(value));
        } else {
            try {
                ParsePosition(text);
                QFAIL("ParsePosition accepted an invalid text");
            } catch (const ConvertError& error) {
                QCOMPARE(error.Message(), QString("'%1' n'est pas une valeur entière correcte").arg(text));
            }
        }
        QCOMPARE(PeekIoStatus(), 0);
    }

    void decimalText64_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("2^31") << (qint64(1) << 31) << "2147483648";
        QTest::newRow("4 GiB + 1") << (qint64(1) << 32) + 1 << "4294967297";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372036854775807";
        QTest::newRow("negative") << qint64(-5) << "-5";
    }
    void decimalText64()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(DecimalText64(value), text);
    }

    // The fallback comes back as given, even when it is a value the text might have held.
    void fallbackIsReturnedAsGiven_data()
    {
        QTest::addColumn<int>("fallback");
        QTest::newRow("zero") << 0;
        QTest::newRow("minus one") << -1;
        QTest::newRow("smallest") << std::numeric_limits<int>::min();
        QTest::newRow("largest") << std::numeric_limits<int>::max();
    }

    void fallbackIsReturnedAsGiven()
    {
        QFETCH(int, fallback);
        QCOMPARE(ParseIntegerOr("nope", fallback), fallback);
        QCOMPARE(ParseIntegerOr("", fallback), fallback);
        // A valid text must win over the fallback; 12 is none of the four fallbacks, so the two
        // cannot be confused.
        QCOMPARE(ParseIntegerOr("12", fallback), 12);
    }

    // The box shows the message with the period rule; the text is quoted exactly as typed.
    void conversionMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("word") << "abc" << "'abc' n'est pas une valeur entière correcte.";
        QTest::newRow("empty") << "" << "'' n'est pas une valeur entière correcte.";
        // The leading blank is skipped when reading, yet the message must quote the text before
        // any skipping.
        QTest::newRow("blanks kept") << " 42 " << "' 42 ' n'est pas une valeur entière correcte.";
        QTest::newRow("accents kept") << "éè" << "'éè' n'est pas une valeur entière correcte.";
        // The typed text must be inserted last or in a single pass; formatting the finished
        // message again would replace the %1 or %s the user typed.
        QTest::newRow("percent not expanded") << "%1%s" << "'%1%s' n'est pas une valeur entière correcte.";
    }

    void conversionMessage()
    {
        QFETCH(QString, text);
        QFETCH(QString, boxText);
        try {
            ParseInteger(text);
            QFAIL("ParseInteger accepted an invalid text");
        } catch (const Failure& failure) {
            // Catching Failure checks that a conversion error can be handled as the general type.
            // Its message has no final period; ErrorBoxText adds it.
            QCOMPARE(ErrorBoxText(failure.Message()), boxText);
        }
    }

    // ---- Writing ----
    void decimalText_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("minus one") << -1 << "-1";
        QTest::newRow("ten") << 10 << "10";
        QTest::newRow("block") << 32768 << "32768";
        QTest::newRow("negative") << -1000 << "-1000";
        QTest::newRow("largest") << std::numeric_limits<int>::max() << "2147483647";
        // This value has no positive counterpart in 32 bits, so a writer that negates first and
        // then prints digits would overflow.
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << "-2147483648";
    }

    void decimalText()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(DecimalText(value), text);
        QCOMPARE(ParseInteger(text), value);   // what is shown reads back as the same value
    }

    void hexText_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("ten is a letter") << 10 << "A";
        QTest::newRow("255") << 255 << "FF";
        QTest::newRow("256") << 256 << "100";
        // 500 = 1 * 256 + 15 * 16 + 4, hence 1F4, with no prefix and no padding zeros.
        QTest::newRow("500") << 500 << "1F4";
        QTest::newRow("page") << 512 << "200";
        QTest::newRow("letters upper case") << 0xABCDEF << "ABCDEF";
        QTest::newRow("minus one") << -1 << "FFFFFFFF";
        // Negative values are shown as their unsigned 32-bit pattern: 4294967296 - 2 = 4294967294,
        // which is FFFFFFFE.
        QTest::newRow("minus two") << -2 << "FFFFFFFE";
        QTest::newRow("largest") << std::numeric_limits<int>::max() << "7FFFFFFF";
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << "80000000";
        QTest::newRow("inner zeros kept") << 0x10000001 << "10000001";
    }

    void hexText()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(HexText(value), text);
        // The prefix is needed because the shown digits alone are ambiguous: the text for 256 is
        // "100", which would read back as one hundred, and "FF" would be refused.
        QCOMPARE(ParseInteger("$" + text), value);   // "$" and the shown digits read back as the value
    }
};

// This main creates no application object, so code under test must not depend on one. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(tst_Numbers)
#include "tst_numbers.moc"
