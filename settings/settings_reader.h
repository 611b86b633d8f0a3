// The reader: integer settings through the platform's profile reader, afresh at every call.
#pragma once

#include <wchar.h>

// Reads an integer setting from fileName beside the plugin, afresh at every call.
int ReadSettingInt(const char* fileName, const char* section, const char* key, int defaultValue);
// The same read from the settings file at path; defaultValue where path is NULL (no folder).
int ReadSettingIntAt(const wchar_t* path, const char* section, const char* key, int defaultValue);
// What the reader reads for each of count keys of [main], absent ones 0, in one read of the
// section (the reader reads the whole file at every call, which a large file makes slow):
// a value the reader's conversion is not known for is asked of it alone.
void ReadSettingIntsAt(const wchar_t* path, const char* const* keys, int count, int* values);
