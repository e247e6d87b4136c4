// Kinds of window messages that the plug-ins' message handling asks about.
#pragma once

#include <windows.h>

// A button press or double click of any mouse button (left, right, middle,
// extra): the messages on which a plug-in window takes the keyboard focus or
// a control asks to be activated.
bool IsButtonPress(UINT message);
