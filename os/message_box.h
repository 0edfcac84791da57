// A word to the user of a program that has no console, in a message box of
// the system's: one implementation per system (message_box_posix.cpp,
// message_box_windows.cpp).
#pragma once

#include <string>

namespace os {

// When the program has no console (the console program), a message box
// with text; nothing otherwise.
void TellWithoutConsole(const std::string& text);

}  // namespace os
