// Windows' profile reader where it differs from Wine's, for tests that link the plugin's code:
// while a WindowsReader lives, every GetPrivateProfileIntW and GetPrivateProfileSectionW of the
// test program reads as Windows does. Windows takes a UTF-8 mark for part of line 1, so a section
// header there is no header: the keys below it read as absent.
#pragma once

struct WindowsReader {
    WindowsReader();
    ~WindowsReader();
};
