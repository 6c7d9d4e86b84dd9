#pragma once

#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>

// SMB through smbnetfs refuses to rename or remove a file while the server still holds a handle
// of it (EBUSY), and FUSE lets the server's handle go a moment after close() has returned: such a
// call is tried again for up to a second.
template <typename Call> int RetryWhileBusy(Call call)
{
    constexpr int kTries = 100;
    for (int tried = 1;; ++tried) {
        const int result = call();
        if (result == 0 || errno != EBUSY || tried == kTries)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Removes name from folder as unlinkat() does, tried again while busy.
inline int RemoveName(int folder, const char *name)
{
    return RetryWhileBusy([&] { return ::unlinkat(folder, name, 0); });
}
