/*
 * Checks the reading and changing of an INI text held in bytes, in UTF-8 and UTF-16 and with
 * either line end. Qt Test fills the rows of a slot from the slot named like it with _data at the
 * end, and QFETCH takes a row's values by column name. One hand-edited fixture serves both as
 * input and, with a small change, as the expected result; encoded() turns both into bytes the same
 * way. Writes are compared as whole files, so a test also fails when a byte outside the written
 * value changes. The byte search is tested on its own, against memmem().
 */
#include "ini/FindByte.h"
#include "ini/IniText.h"
#include "tests/TestFiles.h"

#include <QTest>

#include <cstring>

namespace {

// In capitals, while the fixture also spells it "kiroku" and "Kiroku": a lookup that minded letter
// case would miss those sections.
const QString kKey = QStringLiteral("KIROKU");

// A file as a person might edit it by hand: a comment, blank lines, other letter case, blanks
// and quotes around names and values, repeated sections and keys.
const QString kHandEdited = QStringLiteral("; ポルメリの記録|"
                                           "[2018/07/01]|"
                                           "KIROKU=60.5|"
                                           "|"
                                           "[2018/07/03]|"
                                           "kiroku = 61.0 |"
                                           "[ 2018/07/05 ]|"
                                           "Kiroku=\"62\"|"
                                           "note=x|"
                                           "[2018/07/01]|"
                                           "KIROKU=99|"
                                           "[2018/07/06]|"
                                           "KIROKU=63|"
                                           "KIROKU=64|"
                                           "[2018/07/07]|"
                                           "KIROKU=\uFEFF65|");

// UTF-16 appears here with its byte-order mark. Without one the bytes count as binary, as the last
// test's rows show.
enum class Encoding { Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

// The fixture's text with "|" as the line end, in the given encoding.
QByteArray encoded(QString text, Encoding encoding, const QString &lineEnd)
{
    // Works on a copy, as text is passed by value. The line ends go in before the encoding, so
    // that in UTF-16 each becomes whole units: "\r\n" takes four bytes there. The fixture cannot
    // hold a "|" as content, since each one becomes a line end.
    text.replace(u'|', lineEnd);
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        // toUtf8() writes no mark of its own, so the three bytes are put in front here.
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf16LeBom:
        // The mark is U+FEFF in the file's byte order: FF FE for little-endian, FE FF for
        // big-endian.
        return utf16(text, "\xFF\xFE");
    case Encoding::Utf16BeBom:
        return utf16(text, "\xFE\xFF");
    }
    // All four encodings return above; this gives the path past the switch a value.
    return {};
}

// Parses the bytes anew, so a test reads what was really written. A missing value comes back as
// "-1", which no text in these tests holds as a value, so the two cannot be mixed up.
QString valueIn(const QByteArray &bytes, const QString &section, const QString &key)
{
    return IniText(bytes).value(section, key).value_or(QStringLiteral("-1"));
}

} // namespace

// Needed for addColumn() and QFETCH to carry the enum. It stands outside the unnamed namespace
// because the macro specializes a template of Qt's.
Q_DECLARE_METATYPE(Encoding)

// The INI text alone, in bytes as a file holds them; the file they come from is the record's
// (tst_inifile).
class IniTest : public QObject {
    Q_OBJECT

private slots:
    void theSearchForANameFindsWhatMemmemFinds();
    void handEditedFileIsReadLikeTheProfileFunctions_data();
    void handEditedFileIsReadLikeTheProfileFunctions();
    void oneWriteChangesOnlyItsValue_data();
    void oneWriteChangesOnlyItsValue();
    void lastLineWithoutItsLineEnd_data();
    void lastLineWithoutItsLineEnd();
    void bracketsWithinALineStartNoSection();
    void aSaveFindsItsSectionOnlyInAHeader_data();
    void aSaveFindsItsSectionOnlyInAHeader();
    void newFileHoldsOneSectionPerDay();
    void everySectionsValueAndTheMissingOnesAdded_data();
    void everySectionsValueAndTheMissingOnesAdded();
    void binaryIsAZeroUnitInAnyEncoding_data();
    void binaryIsAZeroUnitInAnyEncoding();
};

// Every length and place around the sixteen bytes that the search looks at at once, with bytes
// that share the name's first or last ones.
void IniTest::theSearchForANameFindsWhatMemmemFinds()
{
    const QByteArray name = "2018/07/10";
    // Forty bytes are two blocks of sixteen and eight more, so the name also comes to lie across a
    // border between blocks and in the rest behind them.
    for (int length = 0; length <= 40; ++length) {
        // With a length of 12, for example, the place runs through -1, 0, 1 and 2, the last of
        // which ends the name exactly at the text's end.
        for (int at = -1; at + name.size() <= length; ++at) { // -1: not there
            // The last two come closest to a match. "2018/07/00" differs from the name in its
            // ninth byte alone, and "2018/07/1" repeated gives nine right bytes and then a "2" in
            // place of the "0".
            for (const char *filler : {"2", "0", "20", "2018/07/00", "2018/07/1"}) {
                // Each filler has at least one byte, so length repetitions are enough to cut from.
                QByteArray text = QByteArray(filler).repeated(length).left(length);
                // Ten bytes replace ten, so the text keeps the length under test.
                if (at >= 0)
                    text.replace(at, name.size(), name);
                // The same text is searched for the whole name, for "2" and for "20". The short
                // ones also occur in fillers, so the expected place comes from memmem() and not
                // from the loop's own.
                for (const qsizetype size : {name.size(), qsizetype(1), qsizetype(2)}) {
                    const char *const begin = text.constData();
                    const char *const end = begin + text.size();
                    const void *expected = memmem(begin, std::size_t(text.size()), name.constData(),
                                                  std::size_t(size));
                    // memmem() reports a miss with null, FindBytes() with end. QCOMPARE compares
                    // char pointers as strings, which still tells places apart: from two different
                    // places the rest of the text has different lengths.
                    QCOMPARE(FindBytes(begin, end, name.constData(), std::size_t(size)),
                             expected ? static_cast<const char *>(expected) : end);
                }
            }
        }
    }
}

// These rows also feed everySectionsValueAndTheMissingOnesAdded(), so a form added here is tested
// by both, and a renamed column breaks both.
void IniTest::handEditedFileIsReadLikeTheProfileFunctions_data()
{
    QTest::addColumn<Encoding>("encoding");
    // The plain literals streamed into this column arrive as QString, because Qt Test converts a
    // char pointer to one.
    QTest::addColumn<QString>("lineEnd");

    QTest::newRow("UTF-8, LF") << Encoding::Utf8 << "\n";
    QTest::newRow("UTF-8, CRLF") << Encoding::Utf8 << "\r\n";
    QTest::newRow("UTF-8 with BOM, CRLF") << Encoding::Utf8Bom << "\r\n";
    QTest::newRow("UTF-16 LE with BOM, CRLF") << Encoding::Utf16LeBom << "\r\n";
    // In little-endian the line end is the bytes 0A 00, in big-endian 00 0A. Cutting lines right
    // after a byte 0A would therefore split a unit here, though not in the big-endian rows.
    QTest::newRow("UTF-16 LE with BOM, LF") << Encoding::Utf16LeBom << "\n";
    QTest::newRow("UTF-16 BE with BOM, CRLF") << Encoding::Utf16BeBom << "\r\n";
    QTest::newRow("UTF-16 BE with BOM, LF") << Encoding::Utf16BeBom << "\n";
}

void IniTest::handEditedFileIsReadLikeTheProfileFunctions()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, lineEnd);
    const IniText text(encoded(kHandEdited, encoding, lineEnd));
    // The names go through UTF-8 because one of them is Japanese; read as Latin-1 it would match
    // nothing whatever the parser did.
    const auto read = [&](const char *section, const char *key) {
        return text.value(QString::fromUtf8(section), QString::fromUtf8(key))
            .value_or(QStringLiteral("-1"));
    };
    QCOMPARE(read("2018/07/01", "KIROKU"), "60.5"); // the first of two sections
    QCOMPARE(read("2018/07/03", "KIROKU"), "61.0"); // other case, blanks around
    QCOMPARE(read("2018/07/05", "kiroku"), "62");   // blanks in the header, quotes
    QCOMPARE(read("2018/07/05", "NOTE"), "x");
    QCOMPARE(read("2018/07/06", "KIROKU"), "63"); // the first of two keys
    // Only the file's first bytes are a byte-order mark.
    QCOMPARE(read("2018/07/07", "KIROKU"), QStringLiteral("\uFEFF65"));
    QCOMPARE(read("2018/07/02", "KIROKU"), "-1");
    // This text is the fixture's first line. A comment opens no section, so asking for it as one
    // finds nothing.
    QCOMPARE(read("; ポルメリの記録", "KIROKU"), "-1");
}

// The expected column holds the whole file's text, still with "|" for the line ends, so that the
// test can encode it exactly like the input.
void IniTest::oneWriteChangesOnlyItsValue_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    struct Change {
        const char *name;
        const char *section, *key, *value;
        QString expected;
    };
    QString replaced = kHandEdited;
    // The key keeps its spelling and the blank before "=". Everything behind "=" gives way to the
    // value, the blanks on both sides of 61.0 included.
    replaced.replace(QStringLiteral("kiroku = 61.0 "), QStringLiteral("kiroku =70"));
    QString keyAdded = kHandEdited;
    // note=x is the last line of its section, so the new key lands between it and the next header.
    keyAdded.replace(QStringLiteral("note=x|"), QStringLiteral("note=x|EXTRA=1|"));
    QString keyAddedAfterBlank = kHandEdited;
    // The new key follows the section's last line with text, and the blank line goes on separating
    // the sections. Of the two sections with this name, the first gets the key.
    keyAddedAfterBlank.replace(QStringLiteral("60.5||"), QStringLiteral("60.5|EXTRA=1||"));
    // The blanks of the value " 60.5 " are written as given; reading trims them later. The fixture
    // ends with a line end, so the header needs none in front.
    const QString sectionAdded = kHandEdited + QStringLiteral("[2018/07/10]|KIROKU= 60.5 |");
    const Change changes[] = {
        {"value replaced", "2018/07/03", "KIROKU", "70", replaced},
        {"key added at the end of its section", "2018/07/05", "EXTRA", "1", keyAdded},
        {"key added before the blank line", "2018/07/01", "EXTRA", "1", keyAddedAfterBlank},
        {"section added at the end", "2018/07/10", "KIROKU", " 60.5 ", sectionAdded},
    };
    const struct {
        const char *name;
        Encoding encoding;
        const char *lineEnd;
    } forms[] = {{"UTF-8 LF", Encoding::Utf8, "\n"},
                 {"UTF-8 BOM CRLF", Encoding::Utf8Bom, "\r\n"},
                 {"UTF-16 LE CRLF", Encoding::Utf16LeBom, "\r\n"},
                 {"UTF-16 BE CRLF", Encoding::Utf16BeBom, "\r\n"}};
    // Four forms times four changes make sixteen rows, each named after both, so that a failure
    // tells which pair it was.
    for (const auto &form : forms) {
        for (const Change &change : changes) {
            QTest::addRow("%s, %s", form.name, change.name)
                << form.encoding << QString::fromLatin1(form.lineEnd) << change.section
                << change.key << change.value << change.expected;
        }
    }
}

void IniTest::oneWriteChangesOnlyItsValue()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, lineEnd);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QByteArray written =
        IniText::withValue(encoded(kHandEdited, encoding, lineEnd), section, key, value);

    // The expected text went through the same encoding and line end, so an added line in the wrong
    // form fails here too.
    QCOMPARE(written, encoded(expected, encoding, lineEnd));
    // Reading drops the blanks around a value: what was written as " 60.5 " is read as "60.5".
    QCOMPARE(valueIn(written, section, key), value.trimmed());
}

void IniTest::lastLineWithoutItsLineEnd_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("expected");

    // The missing line end goes in between the old last line and the new key, and the file still
    // ends without one.
    QTest::newRow("key added") << QByteArray("[a]\r\nMEMO=cold") << "a"
                               << QByteArray("[a]\r\nMEMO=cold\r\nKIROKU=2");
    // A new section closes the old last line too, but ends with a line end of its own.
    QTest::newRow("section added") << QByteArray("[a]\r\nMEMO=cold") << "b"
                                   << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r\nKIROKU=2\r\n");
    // A "\r" at the end is the last line's end already, and is completed, not doubled.
    QTest::newRow("lone CR, key added")
        << QByteArray("[a]\r\nMEMO=cold\r") << "a" << QByteArray("[a]\r\nMEMO=cold\r\nKIROKU=2");
    QTest::newRow("lone CR, section added")
        << QByteArray("[a]\r\nMEMO=cold\r") << "b"
        << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r\nKIROKU=2\r\n");
    // The last line is the wanted header itself: it must be found in spite of the "\r" behind it,
    // and the key follows it directly.
    QTest::newRow("lone CR after a header") << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r") << "b"
                                            << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r\nKIROKU=2");
    // There is no "\n" to take the line end from; the "\r" alone makes the added lines end in
    // "\r\n".
    QTest::newRow("lone CR, the only line end")
        << QByteArray("[a]\r") << "b" << QByteArray("[a]\r\n[b]\r\nKIROKU=2\r\n");
}

void IniTest::lastLineWithoutItsLineEnd()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, section);
    QFETCH(QByteArray, expected);
    const QByteArray written = IniText::withValue(old, section, kKey, QStringLiteral("2"));
    QCOMPARE(written, expected);
    QCOMPARE(valueIn(written, section, kKey), QStringLiteral("2"));
    // The old last line must read as before, without a stray "\r" or the new text in its value.
    // The row without MEMO must read as missing.
    const QString memo = old.contains("MEMO") ? QStringLiteral("cold") : QStringLiteral("-1");
    QCOMPARE(valueIn(written, QStringLiteral("a"), QStringLiteral("MEMO")), memo);
}

void IniTest::bracketsWithinALineStartNoSection()
{
    // Neither the 200000 brackets in the value nor the one behind "x" begins its line, so KIROKU=1
    // still belongs to [a]. A reader that went back to the line's start from each bracket would
    // need some 20 billion steps.
    const QByteArray bytes = "[a]\nnote=" + QByteArray(200000, '[') + "\n  x [b]\nKIROKU=1\n";
    QCOMPARE(valueIn(bytes, QStringLiteral("b"), kKey), "-1");
    QCOMPARE(valueIn(bytes, QStringLiteral("a"), kKey), "1");
}

void IniTest::aSaveFindsItsSectionOnlyInAHeader_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("expected");

    // Each row saves KIROKU=2 for this day. An expected text ending in this section says that the
    // old one had no header for the day; a 2 in place of the old 1 says that it had one.
    const QByteArray added = "[2018/07/10]\nKIROKU=2\n";
    QTest::newRow("in a value") << QByteArray("[a]\nNOTE=[2018/07/10]\n")
                                << "[a]\nNOTE=[2018/07/10]\n" + added;
    // The name occurs 20000 times in one line of some 200000 bytes. Going back to the line's start
    // from each would read about two billion bytes.
    const QByteArray repeated = "[a]\nNOTE=" + QByteArray("2018/07/10").repeated(20000) + '\n';
    QTest::newRow("many times in one value") << repeated << repeated + added;
    // The first place where the name occurs is no header, so the search has to go on to the next.
    QTest::newRow("in a comment before the header")
        << QByteArray("; 2018/07/10\n[2018/07/10]\nKIROKU=1\n")
        << QByteArray("; 2018/07/10\n[2018/07/10]\nKIROKU=2\n");
    QTest::newRow("in a longer name")
        << QByteArray("[12018/07/100]\nKIROKU=1\n") << "[12018/07/100]\nKIROKU=1\n" + added;
    QTest::newRow("in a name that begins with it")
        << QByteArray("[2018/07/100]\nKIROKU=1\n") << "[2018/07/100]\nKIROKU=1\n" + added;
    // A blank does not end a name: this section is called "2018/07/10 memo".
    QTest::newRow("in a name that goes on after a blank")
        << QByteArray("[2018/07/10 memo]\nKIROKU=1\n") << "[2018/07/10 memo]\nKIROKU=1\n" + added;
    // Without a closing bracket the name runs to the line's end, less the blanks around it. Here
    // the "\r" belongs to the line end "\r\n", unlike in the two rows with a CR below.
    QTest::newRow("header without its bracket") << QByteArray("\t[ 2018/07/10 \r\nKIROKU=1\r\n")
                                                << QByteArray("\t[ 2018/07/10 \r\nKIROKU=2\r\n");
    QTest::newRow("text after the bracket")
        << QByteArray("[2018/07/10] x\nKIROKU=1\n") << QByteArray("[2018/07/10] x\nKIROKU=2\n");
    QTest::newRow("blanks within the brackets") << QByteArray("[ \t2018/07/10\t ]\nKIROKU=1\n")
                                                << QByteArray("[ \t2018/07/10\t ]\nKIROKU=2\n");
    // The second header is spelled exactly like one the program writes. Looking for that spelling
    // first would change the wrong section, as reading takes the first.
    QTest::newRow("the first of two, hand-edited")
        << QByteArray("[a]\n [ 2018/07/10]\nKIROKU=1\n[2018/07/10]\nKIROKU=1\n")
        << QByteArray("[a]\n [ 2018/07/10]\nKIROKU=2\n[2018/07/10]\nKIROKU=1\n");
    // A "\r" is neither a blank to trim nor, before a "]", part of a line end, so it makes the
    // name a different one.
    QTest::newRow("a CR within the name")
        << QByteArray("[2018/07/10\r]\nKIROKU=1\n") << "[2018/07/10\r]\nKIROKU=1\n" + added;
    QTest::newRow("a CR and a blank before the line end")
        << QByteArray("[2018/07/10\r \nKIROKU=1\n") << "[2018/07/10\r \nKIROKU=1\n" + added;
    QTest::newRow("text before the bracket")
        << QByteArray("x [2018/07/10]\nKIROKU=1\n") << "x [2018/07/10]\nKIROKU=1\n" + added;
    QTest::newRow("the name right after a BOM") << QByteArray("\xEF\xBB\xBF"
                                                              "2018/07/10]\n")
                                                << QByteArray("\xEF\xBB\xBF"
                                                              "2018/07/10]\n") +
                                                       added;
    // The header has neither its bracket nor a "\n". The lone "\r" still ends the name, is
    // completed to "\r\n", and the file goes on ending without a line end.
    QTest::newRow("the name at the very end, after a lone CR")
        << QByteArray("[a]\n[2018/07/10\r") << QByteArray("[a]\n[2018/07/10\r\nKIROKU=2");
    // In UTF-16 the bytes of "\n[2018/07/10]\n" one byte off are no header at all.
    const QByteArray straddling = QByteArray("\xFF\xFE") + 'A' +
                                  utf16(QStringLiteral("\n[2018/07/10]\n"), {}) +
                                  QByteArray(1, '\0');
    // The "A" shifts what follows by one byte and the zero at the end makes the count even again.
    // None of the shifted units is a line end, so the old text is one unfinished line, and the
    // added text starts with the "\n" that closes it.
    QTest::newRow("UTF-16 units straddled")
        << straddling << straddling + utf16(QStringLiteral("\n[2018/07/10]\nKIROKU=2\n"), {});
}

void IniTest::aSaveFindsItsSectionOnlyInAHeader()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, expected);
    QCOMPARE(IniText::withValue(old, QStringLiteral("2018/07/10"), kKey, QStringLiteral("2")),
             expected);
}

void IniTest::newFileHoldsOneSectionPerDay()
{
    const auto withDay = [](const QByteArray &bytes, const char *day, const char *value) {
        return IniText::withValue(bytes, QString::fromLatin1(day), kKey,
                                  QString::fromLatin1(value));
    };
    // With no bytes to take a form from, the text starts as UTF-8 without a mark and with "\n".
    QByteArray bytes = withDay({}, "2018/07/10", "60.5");
    QCOMPARE(bytes, QByteArray("[2018/07/10]\nKIROKU=60.5\n"));

    // The inner call runs first and replaces 60.5 within its section; the outer one then adds the
    // second day behind it.
    bytes = withDay(withDay(bytes, "2018/07/10", "61"), "2018/07/11", "62");
    QCOMPARE(bytes, QByteArray("[2018/07/10]\nKIROKU=61\n[2018/07/11]\nKIROKU=62\n"));
}

void IniTest::everySectionsValueAndTheMissingOnesAdded_data()
{
    handEditedFileIsReadLikeTheProfileFunctions_data();
}

// Every section's value as its own lookup reads it; added are only the sections that have none,
// with the file's encoding and line end, and every other byte kept.
void IniTest::everySectionsValueAndTheMissingOnesAdded()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, lineEnd);
    const QByteArray bytes = encoded(kHandEdited, encoding, lineEnd);

    QStringList found;
    for (const IniText::SectionValue &entry : IniText(bytes).valuesOfEverySection(kKey)) {
        // The list has to agree with a single lookup, also where a section or a key is repeated.
        QCOMPARE(valueIn(bytes, entry.section, kKey), entry.value);
        found << entry.section + u'=' + entry.value;
    }
    // Five entries come from six headers: the second [2018/07/01] with its 99 is left out, and the
    // order is the file's.
    QCOMPARE(found, (QStringList{"2018/07/01=60.5", "2018/07/03=61.0", "2018/07/05=62",
                                 "2018/07/06=63", QStringLiteral("2018/07/07=\uFEFF65")}));

    // Two of the days have a value already, so the given 1 and 3 are dropped. The other two are
    // added at the end in the order given.
    const QByteArray added = IniText::withMissingValues(
        bytes, kKey,
        {{"2018/07/05", "1"}, {"2018/07/08", "2"}, {"2018/07/03", "3"}, {"2018/07/09", "4"}});
    QCOMPARE(added,
             encoded(kHandEdited + QStringLiteral("[2018/07/08]|KIROKU=2|[2018/07/09]|KIROKU=4|"),
                     encoding, lineEnd));
}

void IniTest::binaryIsAZeroUnitInAnyEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("binary");

    QTest::newRow("UTF-8") << QByteArray("[a]\nKIROKU=1\n") << false;
    QTest::newRow("UTF-8, a zero byte") << QByteArray("[a]\nKIROKU=1\n") + '\0' << true;
    // In UTF-16 each ASCII letter has a zero byte, as "[" is 5B 00, but no unit is zero as a
    // whole.
    QTest::newRow("UTF-16 LE, ASCII")
        << utf16(QStringLiteral("[a]\nKIROKU=1\n"), "\xFF\xFE") << false;
    QTest::newRow("UTF-16 BE, a zero unit")
        << utf16(QStringLiteral("[a]\nKIROKU=1\n") + QChar(0), "\xFE\xFF") << true;
    // Without the mark the bytes are taken one by one, and the zero halves of the letters count.
    QTest::newRow("UTF-16 without its BOM") << utf16(QStringLiteral("[a]\nKIROKU=1\n"), "") << true;
}

void IniTest::binaryIsAZeroUnitInAnyEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, binary);
    QCOMPARE(IniText(bytes).isBinary(), binary);
}

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(IniTest)
#include "tst_ini.moc"
