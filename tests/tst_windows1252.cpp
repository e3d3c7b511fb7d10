// The Windows-1252 code page of the character column, the ignore-case search and "Text to hexa": bytes
// to characters and back, the placeholder of the column, and the fold of capitals to small letters.

#include "core/Windows1252.h"

#include <QTest>

using namespace tessevo;

// The tests call the conversion functions directly on values, without windows or files. Tables pin
// chosen bytes and the edges of ranges, while roundTrip and lowerAgreesWithUnicode go through all
// 256 bytes and catch a wrong entry that no row names.
class tst_Windows1252 : public QObject {
    Q_OBJECT

private slots:
    void byteToCharacter_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("code");   // the Unicode code point; 0xFFFD for an unassigned byte

        QTest::newRow("nul") << 0x00 << 0x0000;
        QTest::newRow("A") << 0x41 << 0x0041;
        QTest::newRow("delete") << 0x7F << 0x007F;
        QTest::newRow("euro") << 0x80 << 0x20AC;
        // One of five bytes without a character; the others are 0x8D, 0x8F, 0x90 and 0x9D, and
        // roundTrip holds their number to five.
        QTest::newRow("unassigned 81") << 0x81 << 0xFFFD;
        QTest::newRow("low quote") << 0x82 << 0x201A;
        QTest::newRow("ellipsis") << 0x85 << 0x2026;
        QTest::newRow("S caron") << 0x8A << 0x0160;
        QTest::newRow("OE") << 0x8C << 0x0152;
        QTest::newRow("unassigned 8D") << 0x8D << 0xFFFD;
        QTest::newRow("Z caron") << 0x8E << 0x017D;
        QTest::newRow("unassigned 8F") << 0x8F << 0xFFFD;
        QTest::newRow("unassigned 90") << 0x90 << 0xFFFD;
        QTest::newRow("left single quote") << 0x91 << 0x2018;
        QTest::newRow("em dash") << 0x97 << 0x2014;
        QTest::newRow("trade mark") << 0x99 << 0x2122;
        QTest::newRow("unassigned 9D") << 0x9D << 0xFFFD;
        QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
        // From 0xA0 up the code point equals the byte, unlike the assigned bytes from 0x80 to
        // 0x9F, which map to characters elsewhere in Unicode.
        QTest::newRow("no-break space") << 0xA0 << 0x00A0;
        QTest::newRow("e acute") << 0xE9 << 0x00E9;
        QTest::newRow("y diaeresis") << 0xFF << 0x00FF;
    }
    void byteToCharacter()
    {
        QFETCH(int, byte);
        QFETCH(int, code);
        QCOMPARE(int(Windows1252ToUnicode(std::uint8_t(byte)).unicode()), code);
        // The expected answer comes from the same column: a row with 0xFFFD must be reported as
        // unassigned, any other row as assigned.
        QCOMPARE(Windows1252IsAssigned(std::uint8_t(byte)), code != 0xFFFD);
    }

    // Every assigned byte comes back from its character; the unassigned ones have no character.
    void roundTrip()
    {
        int unassigned = 0;
        for (int byte = 0; byte < 256; ++byte) {
            // An unassigned byte becomes 0xFFFD on the way out, and that character must give no
            // byte on the way back.
            const auto back = UnicodeToWindows1252(Windows1252ToUnicode(std::uint8_t(byte)));
            if (Windows1252IsAssigned(std::uint8_t(byte))) {
                // Tested before the value is read below, as an empty optional must not be
                // dereferenced; the message names the failing byte in hexadecimal.
                QVERIFY2(back.has_value(), qPrintable(QString::number(byte, 16)));
                QCOMPARE(int(*back), byte);
            } else {
                ++unassigned;
                QVERIFY(!back.has_value());
            }
        }
        QCOMPARE(unassigned, 5);
    }

    void characterOutsideCodePage_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("C1 control 0x81") << 0x0081;
        // Byte 0x9F is assigned, but to U+0178. U+009F must therefore be refused, which a plain
        // copy of codes below 0x100 would get wrong.
        QTest::newRow("C1 control 0x9F") << 0x009F;
        QTest::newRow("Greek alpha") << 0x03B1;
        QTest::newRow("CJK") << 0x4E2D;
        QTest::newRow("replacement") << 0xFFFD;
    }
    void characterOutsideCodePage()
    {
        QFETCH(int, code);
        QVERIFY(!UnicodeToWindows1252(QChar(char16_t(code))).has_value());
    }

    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ASCII") << QStringLiteral("abc") << QByteArray("abc");
        QTest::newRow("tab") << QStringLiteral("\t") << QByteArray("\x09");
        // The letter t is no hexadecimal digit, so it ends the escape before it and the expected
        // array holds three bytes: E9, 74, C9.
        QTest::newRow("Latin-1 letters") << QStringLiteral("\u00E9t\u00C9") << QByteArray("\xE9t\xC9");
        QTest::newRow("euro and S caron") << QStringLiteral("\u20AC\u0160") << QByteArray("\x80\x8A");
        QTest::newRow("Greek alpha is a question mark") << QStringLiteral("a\u03B1b") << QByteArray("a?b");
        QTest::newRow("C1 control is a question mark") << QStringLiteral("\u0081") << QByteArray("?");
        // The four UTF-8 bytes decode to one character stored as a surrogate pair. The text has
        // four units but must give three bytes, so the pair has to be taken together.
        QTest::newRow("a character of two units is one question mark")
            << QString::fromUtf8("x\xF0\x9F\x98\x80y") << QByteArray("x?y");
        // Built from a single QChar, because decoding UTF-8 cannot yield half a pair.
        QTest::newRow("a lone surrogate is a question mark") << QString(QChar(char16_t(0xD800)))
                                                              << QByteArray("?");
    }
    void text()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TextToWindows1252(text), bytes);
    }

    void display_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("shown");
        QTest::newRow("nul") << 0x00 << int('.');
        QTest::newRow("tab") << 0x09 << int('.');
        // This row and the next fix the lower edge of what is shown as itself, 0x1F against 0x20;
        // tilde and delete fix the upper edge of ASCII.
        QTest::newRow("unit separator") << 0x1F << int('.');
        QTest::newRow("space") << 0x20 << int(' ');
        QTest::newRow("tilde") << 0x7E << int('~');
        QTest::newRow("delete") << 0x7F << int('.');
        QTest::newRow("euro") << 0x80 << 0x20AC;
        QTest::newRow("unassigned 9D") << 0x9D << int('.');
        QTest::newRow("a grave") << 0xE0 << 0x00E0;
    }
    void display()
    {
        QFETCH(int, byte);
        QFETCH(int, shown);
        QCOMPARE(int(Windows1252Display(std::uint8_t(byte)).unicode()), shown);
    }

    void lower_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("lower");
        // Capitals from A to Z move up by 0x20, as do the accented ones from 0xC0 to 0xDE; the
        // rows for 0x40 and 0x5B guard both ends of the first range.
        QTest::newRow("A") << 0x41 << 0x61;
        QTest::newRow("Z") << 0x5A << 0x7A;
        QTest::newRow("at sign stays") << 0x40 << 0x40;
        QTest::newRow("bracket stays") << 0x5B << 0x5B;
        QTest::newRow("a stays") << 0x61 << 0x61;
        // In this part of the page the distance is 0x10, not 0x20: 0x8A goes to 0x9A.
        QTest::newRow("S caron") << 0x8A << 0x9A;
        QTest::newRow("OE") << 0x8C << 0x9C;
        QTest::newRow("Z caron") << 0x8E << 0x9E;
        // Fits neither distance: the capital is at 0x9F and its small letter at 0xFF, so it needs
        // a case of its own.
        QTest::newRow("Y diaeresis") << 0x9F << 0xFF;
        QTest::newRow("s caron stays") << 0x9A << 0x9A;
        QTest::newRow("A grave") << 0xC0 << 0xE0;
        QTest::newRow("E acute") << 0xC9 << 0xE9;
        // Lies among the accented capitals but is no letter; adding 0x20 would turn it into the
        // division sign at 0xF7.
        QTest::newRow("multiplication stays") << 0xD7 << 0xD7;
        QTest::newRow("O stroke") << 0xD8 << 0xF8;
        QTest::newRow("thorn") << 0xDE << 0xFE;
        // Just past the last capital, 0xDE; adding 0x20 here would give 0xFF, a different letter.
        QTest::newRow("sharp s stays") << 0xDF << 0xDF;
        QTest::newRow("division stays") << 0xF7 << 0xF7;
        QTest::newRow("euro stays") << 0x80 << 0x80;
        QTest::newRow("micro stays") << 0xB5 << 0xB5;
    }
    void lower()
    {
        QFETCH(int, byte);
        QFETCH(int, lower);
        QCOMPARE(int(Windows1252Lower(std::uint8_t(byte))), lower);
        // The table must give the same answer as the function, so that code using either one folds
        // alike.
        QCOMPARE(int(Windows1252LowerTable()[std::size_t(byte)]), lower);
    }

    // The fold agrees with Unicode's small letters wherever the small letter is in the code page too.
    void lowerAgreesWithUnicode()
    {
        for (int byte = 0; byte < 256; ++byte) {
            const QChar character = Windows1252ToUnicode(std::uint8_t(byte));
            const auto expected = UnicodeToWindows1252(character.toLower());
            // An unassigned byte such as 0x81 becomes 0xFFFD, which has no small letter and no
            // byte, so the byte itself is expected back. For 0x9F the path is U+0178, U+00FF,
            // 0xFF.
            const int want = expected ? int(*expected) : byte;
            QCOMPARE(int(Windows1252Lower(std::uint8_t(byte))), want);
        }
    }
};

// No application object is created, as these tests use neither widgets nor an event loop.
QTEST_APPLESS_MAIN(tst_Windows1252)
#include "tst_windows1252.moc"
