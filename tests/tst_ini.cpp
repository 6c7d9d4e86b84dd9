#include "ini/FindByte.h"

#include <QTest>

#include <cstring>

// The INI text's pieces alone; the text itself is tested through the file object in
// tst_inifile.
class IniTest : public QObject {
    Q_OBJECT

private slots:
    void theSearchForANameFindsWhatMemmemFinds();
};

// Every length and place around the sixteen bytes that the search looks at at once, with bytes
// that share the name's first or last ones.
void IniTest::theSearchForANameFindsWhatMemmemFinds()
{
    const QByteArray name = "2018/07/10";
    for (int length = 0; length <= 40; ++length) {
        for (int at = -1; at + name.size() <= length; ++at) { // -1: not there
            for (const char *filler : {"2", "0", "20", "2018/07/00", "2018/07/1"}) {
                QByteArray text = QByteArray(filler).repeated(length).left(length);
                if (at >= 0)
                    text.replace(at, name.size(), name);
                for (const qsizetype size : {name.size(), qsizetype(1), qsizetype(2)}) {
                    const char *const begin = text.constData();
                    const char *const end = begin + text.size();
                    const void *expected = memmem(begin, std::size_t(text.size()), name.constData(),
                                                  std::size_t(size));
                    QCOMPARE(FindBytes(begin, end, name.constData(), std::size_t(size)),
                             expected ? static_cast<const char *>(expected) : end);
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(IniTest)
#include "tst_ini.moc"
