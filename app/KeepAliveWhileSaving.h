#pragma once

#include <functional>

class QWidget;

// Runs a save on a thread of its own, so that the window goes on repainting and answering the
// desktop while the save waits for another copy of the program (kSaveWait, record/IniFile.h).
// Meanwhile no click, key or close reaches any window, so no other handler runs; after kNoteAfter
// a wait cursor and a modal note say that the save is waiting. What the save throws is thrown
// here, on the window's thread, once the note is gone.
void SaveKeepingWindowAlive(QWidget *window, const std::function<void()> &save);
