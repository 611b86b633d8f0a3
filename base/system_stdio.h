// Makes the plugin's printf family the system's own (msvcrt) rather than MinGW's replacement,
// which would add 25 KB to the DLL. The C++ library switches to the replacement in any file
// that includes one of its headers first, so the build includes this header ahead of all
// others (-include) in every file of the plugin.
#pragma once

#undef __USE_MINGW_ANSI_STDIO
#define __USE_MINGW_ANSI_STDIO 0
#include <stdio.h>
#include <wchar.h>
