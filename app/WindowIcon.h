#pragma once

#include <QIcon>

// The icon of the window's title bar and the taskbar, taken from plain RGBA bytes in the
// resources: decoding a PNG at start-up would cost the window some 400 KiB of memory.
QIcon WindowIcon();
