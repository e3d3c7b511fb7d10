// Reading a find command's entry into a byte pattern, with its case and text flags, for both kinds.

#include "hexedit/SearchEntry.h"

#include <QTest>

using namespace tessevo;

// Checks ReadSearchEntry by feeding it table rows and comparing the optional request it returns,
// first for whether there is one and then for its pattern and flags. QtTest calls read() once for
// each row that read_data() adds, while longestEntries() works out its lengths without the table.
// The function needs just two strings, so the test runs without an application object.
class tst_SearchEntry : public QObject {
    Q_OBJECT

private slots:
    void read_data()
    {
        // The order of these columns must match the order in which both helpers below stream their
        // values, and their names and types must match the QFETCH lines in read().
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("searches");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("text");

        const QString hexa = kSearchKindHexa, text = kSearchKindText;
        // A row must fill every column, so the pattern and flags here are placeholders: read()
        // returns before comparing them.
        auto none = [&](const char* name, const QString& entry, const QString& kind) {
            QTest::newRow(name) << entry << kind << false << QByteArray() << false << false;
        };
        auto bytes = [&](const char* name, const QString& entry, const QString& kind, const QByteArray& pattern,
                         bool ignoreCase, bool isText) {
            QTest::newRow(name) << entry << kind << true << pattern << ignoreCase << isText;
        };

        // Hexadecimal entries.
        bytes("separators dropped, capitals read", QStringLiteral("de ad-BE:ef"), hexa,
              QByteArray::fromHex("deadbeef"), false, false);
        // The zero goes in front, so abc reads as 0a bc and not as ab c0.
        bytes("odd digit count gets a leading zero", QStringLiteral("abc"), hexa, QByteArray::fromHex("0abc"), false,
              false);
        // Dropping the x leaves 01F, three digits, which are padded to 001F: two bytes, where $1F
        // gives one.
        bytes("the x of 0x is dropped, its zero stays", QStringLiteral("0x1F"), hexa, QByteArray::fromHex("001f"),
              false, false);
        bytes("the dollar is dropped", QStringLiteral("$1F"), hexa, QByteArray::fromHex("1f"), false, false);
        bytes("letters beyond f are dropped", QStringLiteral("g1"), hexa, QByteArray::fromHex("01"), false, false);
        bytes("every digit", QStringLiteral("ABCDEF0123456789"), hexa, QByteArray::fromHex("abcdef0123456789"),
              false, false);
        // T marks text only as the very first character. Here the entry is read as digits, and e
        // is the only one in it, padded to 0e.
        bytes("a leading blank makes a T entry hexadecimal", QStringLiteral(" Thello"), hexa,
              QByteArray::fromHex("0e"), false, false);
        none("no digit", QStringLiteral("zz"), hexa);
        none("a lone minus", QStringLiteral("-"), hexa);
        none("empty", QString(), hexa);

        // Text entries in a "hexa" search.
        bytes("T: text ignoring case", QStringLiteral("Thello"), hexa, QByteArray("hello"), true, true);
        bytes("t: text with exact case", QStringLiteral("thello"), hexa, QByteArray("hello"), false, true);
        // Only the leading T is taken off. The pattern keeps its capitals although case is
        // ignored, so folding case is left to whoever uses the request.
        bytes("the text as typed, blanks and capitals", QStringLiteral("T He llo "), hexa, QByteArray(" He llo "),
              true, true);
        none("T alone", QStringLiteral("T"), hexa);
        none("t alone", QStringLiteral("t"), hexa);

        // A "text" search puts T in front: always text, always ignoring case.
        bytes("Find text: Thello is six characters", QStringLiteral("Thello"), text, QByteArray("Thello"), true,
              true);
        // The same entry in a hexa search loses its t and matches exact case; here the t is part
        // of the text.
        bytes("Find text: thello too", QStringLiteral("thello"), text, QByteArray("thello"), true, true);
        bytes("Find text: digits are text", QStringLiteral("de ad"), text, QByteArray("de ad"), true, true);
        bytes("Find text: T alone is the letter", QStringLiteral("T"), text, QByteArray("T"), true, true);
        // The euro sign tells Windows-1252 from Latin-1: it is the single byte 80 in the first and
        // absent from the second.
        bytes("Find text: Windows-1252 codes", QStringLiteral("\u00E9\u20AC"), text, QByteArray("\xE9\x80"), true,
              true);
        bytes("Find text: a character outside Windows-1252 is a question mark", QStringLiteral("a\u03B1"), text,
              QByteArray("a?"), true, true);
        none("Find text: empty", QString(), text);
    }

    void read()
    {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(bool, searches);
        QFETCH(QByteArray, pattern);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, text);
        const std::optional<SearchRequest> request = ReadSearchEntry(entry, kind);
        QCOMPARE(request.has_value(), searches);
        // A failed QCOMPARE leaves the function, so an empty request gets this far only in rows
        // that expect none, and it must not be dereferenced below.
        if (!request)
            return;
        // Comparing as spaced hex makes a mismatch readable when the pattern holds unprintable
        // bytes.
        QCOMPARE(request->pattern.toHex(' '), pattern.toHex(' '));
        QCOMPARE(request->ignoreCase, ignoreCase);
        QCOMPARE(request->text, text);
    }

    // The longest entries the prompt lets through: 255 characters give 255 text bytes, 128 hex bytes.
    void longestEntries()
    {
        const QString digits = QString(255, QLatin1Char('f'));
        // 255 digits are odd, so one zero is added: 256 digits make 128 bytes, the first of them
        // 0F.
        QCOMPARE(ReadSearchEntry(digits, kSearchKindHexa)->pattern.size(), 128);
        QCOMPARE(ReadSearchEntry(digits, kSearchKindHexa)->pattern.front(), char(0x0F));
        // The T put in front does not count towards the length, nor does it push out the last
        // character.
        QCOMPARE(ReadSearchEntry(QString(255, QLatin1Char('x')), kSearchKindText)->pattern.size(), 255);
    }
};

QTEST_APPLESS_MAIN(tst_SearchEntry)
#include "tst_searchentry.moc"
