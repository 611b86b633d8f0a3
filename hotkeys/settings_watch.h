// The hotkeys room's insides that its files share: the watch's answers to the capture, and the
// recovery of a store cut short, which the start and the capture both run.
#pragma once

#include <windows.h>

#include "diagnostics/diagnostics.h"
#include "settings/pair_slot_writer.h"

// The record of the game's stores, kept open and empty between them (files/store_record.h).
KeptRecord* GameStoreRecord();
// Closes that record (empty, it goes): a start begins with none.
void ReleaseStoreRecord();
// Resolves a write of the settings file that was cut short (a record left beside it): the log
// says what became of it, and the game says so where the player must look.
void RecoverCutShortStore(const wchar_t* settings, RecoveryMoment moment);
// Whether the stores of one capture, in their order, found the file written after the watch's
// last look (or after the store before them) or saw it saved while they stored: an edit of the
// player's that the stores' own writes would hide.
bool WatchSettingsMissedEdit(const StoreTimes* stores, int count);
// After the capture's own writes: the file as the last store that wrote left it is no edit of
// the player's (WatchSettingsOwnWrite, without another look).
void WatchSettingsOwnWrites(const wchar_t* settings, const StoreTimes* stores, int count);
// Checks the file again now, logs the findings, and shows one notification when something
// must be fixed that was not before (WatchSettingsLook, without the look).
void WatchSettingsCheckAgain(const wchar_t* settings);
