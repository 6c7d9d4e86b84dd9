// Saves COUNT records into FILE, one section a save: [PREFIX0] KIROKU=0, [PREFIX1] KIROKU=1, ...
// Tests run it as a second copy of the program, and kill it at random moments.

#include "IniFile.h"
#include "RecordFile.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_writer FILE PREFIX COUNT\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    try {
        for (int i = 0; i < count; ++i)
            TIniFile(file).WriteString(prefix + QString::number(i), kRecordKey, QString::number(i));
    } catch (const EIniFileException &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
