// record_attacker FOLDER TARGET SECONDS: what another user who may write into the record's
// folder can do to a save, for SECONDS: a symlink to TARGET put in place of the temporary that a
// save is writing (or at the name earlier versions used, where none is seen), and
// the record file swapped with such a link and back (renameat2 with RENAME_EXCHANGE), over and
// over. Tests run it as that user beside a copy that saves.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int exchange(int folder, const char *a, const char *b)
{
    return int(::syscall(SYS_renameat2, folder, a, folder, b, RENAME_EXCHANGE));
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The name of a save's temporary that the folder holds now, or the one earlier versions used.
std::string temporaryName(const char *folder)
{
    std::string found = "setting.ini.tmp";
    if (DIR *entries = ::opendir(folder)) {
        while (const struct dirent *entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            if (name.rfind("setting.ini.", 0) == 0 && endsWith(name, ".tmp"))
                found = name;
        }
        ::closedir(entries);
    }
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_attacker FOLDER TARGET SECONDS\n");
        return 2;
    }
    const int folder = ::open(argv[1], O_PATH | O_DIRECTORY);
    const char *target = argv[2];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    if (folder < 0 || ::symlinkat(target, folder, "swapped") != 0)
        return 1;
    long swaps = 0, plants = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::symlinkat(target, folder, "planted") == 0 &&
            ::renameat(folder, "planted", folder, temporaryName(argv[1]).c_str()) == 0)
            ++plants;
        if (exchange(folder, "setting.ini", "swapped") == 0) {
            ++swaps;
            exchange(folder, "setting.ini", "swapped");
        }
    }
    std::printf("plants %ld swaps %ld\n", plants, swaps);
    return 0;
}
