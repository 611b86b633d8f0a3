// The settings check's parts, for the files of the check alone.
#pragma once

#include "diagnostics/diagnostics.h"
#include "settings/settings_file.h"

// Adds a finding, or counts it as left out when the report is full.
void AddFinding(SettingsReport* report, FindingSeverity severity, int line, const char* summary,
                const char* format, ...) PRINTF_STYLE(5, 6);

// The hotkeys and the pair keys as the real reader read them (the report holds its values)
// against what the lines of the file say, and what Windows' reader makes of the lines where
// it differs from Wine's.
void CheckReaderAgreement(const LoadedSettings& settings, SettingsReport* report);
