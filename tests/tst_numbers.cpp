// The number routines: reading an integer the user typed (decimal, or hexadecimal after "$", "x" or
// "0x"), and the decimal and hexadecimal texts the tools show.

#include "core/IoStatus.h"
#include "core/Numbers.h"

#include <QTest>

#include <cstdint>
#include <limits>

using namespace tessevo;

namespace {
constexpr std::int32_t kFallback = 777;   // a value no row reads, so a wrong fallback shows
}

class tst_Numbers : public QObject {
    Q_OBJECT

private slots:
    // ---- Reading ----
    void parse_data()
    {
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
        QTest::newRow("many leading zeros") << "0000000000000000000042" << true << 42;
        QTest::newRow("spaces then sign") << "   -12" << true << -12;
        QTest::newRow("largest") << "2147483647" << true << std::numeric_limits<int>::max();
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
        QTest::newRow("all ones is -1") << "$FFFFFFFF" << true << -1;
        QTest::newRow("top bit") << "$80000000" << true << std::numeric_limits<int>::min();
        QTest::newRow("largest positive hex") << "$7FFFFFFF" << true << std::numeric_limits<int>::max();
        QTest::newRow("hex leading zeros past 8 digits") << "$0000000000FF" << true << 255;
        QTest::newRow("0x then leading zeros") << "0x00000000FFFFFFFF" << true << -1;
        QTest::newRow("hex mixed case") << "$aBcD" << true << 0xABCD;

        // Refused.
        QTest::newRow("trailing blank") << "42 " << false << 0;
        QTest::newRow("hex trailing blank") << "$1F " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        QTest::newRow("minus alone") << "-" << false << 0;
        QTest::newRow("plus alone") << "+" << false << 0;
        QTest::newRow("dollar alone") << "$" << false << 0;
        QTest::newRow("x alone") << "x" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("0X alone") << "0X" << false << 0;
        QTest::newRow("sign before dollar") << "-$1F" << false << 0;
        QTest::newRow("plus before dollar") << "+$1F" << false << 0;
        QTest::newRow("sign before 0x") << "-0x1F" << false << 0;
        QTest::newRow("one past largest") << "2147483648" << false << 0;
        QTest::newRow("one past smallest") << "-2147483649" << false << 0;
        QTest::newRow("far too large") << "99999999999999999999999" << false << 0;
        QTest::newRow("hex one digit too many") << "$100000000" << false << 0;
        QTest::newRow("hex far too large") << "$FFFFFFFFFFFFFFFFF" << false << 0;
        QTest::newRow("blank after dollar") << "$ 1" << false << 0;
        QTest::newRow("blank after sign") << "- 5" << false << 0;
        QTest::newRow("double sign") << "--5" << false << 0;
        QTest::newRow("leading tab") << "\t42" << false << 0;
        QTest::newRow("trailing tab") << "42\t" << false << 0;
        QTest::newRow("leading newline") << "\n42" << false << 0;
        QTest::newRow("no-break space") << QString(QChar(0x00A0)) + "42" << false << 0;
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
        QTest::newRow("x after leading zeros") << "00x1" << false << 0;
        QTest::newRow("h suffix") << "1Fh" << false << 0;
        QTest::newRow("nul inside") << QString("4") + QChar(0) + "2" << false << 0;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);

        const auto tried = TryParseInteger(text);
        QCOMPARE(tried.has_value(), valid);
        QCOMPARE(ParseIntegerOr(text, kFallback), valid ? value : kFallback);
        if (valid) {
            QCOMPARE(*tried, value);
            QCOMPARE(ParseInteger(text), value);
        } else {
            try {
                ParseInteger(text);
                QFAIL("ParseInteger accepted an invalid text");
            } catch (const ConvertError& error) {
                QCOMPARE(error.Message(), QString("'%1' n'est pas une valeur entière correcte").arg(text));
            }
        }
        // Reading a number is not a file operation: it never leaves an I/O status behind.
        QCOMPARE(PeekIoStatus(), 0);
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
        QCOMPARE(ParseIntegerOr("12", fallback), 12);
    }

    // The box shows the message with the period rule; the text is quoted exactly as typed.
    void conversionMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("word") << "abc" << "'abc' n'est pas une valeur entière correcte.";
        QTest::newRow("empty") << "" << "'' n'est pas une valeur entière correcte.";
        QTest::newRow("blanks kept") << " 42 " << "' 42 ' n'est pas une valeur entière correcte.";
        QTest::newRow("accents kept") << "éè" << "'éè' n'est pas une valeur entière correcte.";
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
        QTest::newRow("500") << 500 << "1F4";
        QTest::newRow("page") << 512 << "200";
        QTest::newRow("letters upper case") << 0xABCDEF << "ABCDEF";
        QTest::newRow("minus one") << -1 << "FFFFFFFF";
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
        QCOMPARE(ParseInteger("$" + text), value);   // "$" and the shown digits read back as the value
    }
};

QTEST_APPLESS_MAIN(tst_Numbers)
#include "tst_numbers.moc"
