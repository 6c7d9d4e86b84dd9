#pragma once

class Environment;
class TApplication;

// Builds the main window, shows it and runs the event loop until it is closed. An error while
// the window is built is shown in the error box. Returns the program's exit code, always 0.
int RunMainWindow(TApplication &application, Environment &environment);
