// Win32 Ui subset off Windows. (Contract comments beside each declaration.)
#pragma once

#include "Platform/Posix/Win32Base.h"
