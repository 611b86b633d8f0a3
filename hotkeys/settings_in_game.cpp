// The settings check in the game: Tandrel.log begun and the settings file checked at the start
// of the script, and the watch that checks it again after an edit during play. What a player
// must fix is said in one notification.
#include <stdlib.h>
#include <string.h>

#include "base/plugin_log.h"
#include "diagnostics/diagnostics.h"
#include "files/store_record.h"
#include "hotkeys/hotkeys.h"
#include "hotkeys/settings_watch.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

// What a look at the file sees: whether it is there, when it was written, and its attributes
// (clearing Read-only writes nothing).
struct FileLook {
    bool exists;
    FILETIME lastWrite;
    DWORD attributes;
};

// What the watch knew at its last look.
struct SettingsWatch {
    unsigned passes;
    FileLook look;
    int mustFixCount;
    uint32_t mustFix[SettingsFindingCapacity]; // a hash of each must-fix finding's text
};
static SettingsWatch s_Watch = {};
static KeptRecord s_StoreRecord = {};

KeptRecord* GameStoreRecord() {
    return &s_StoreRecord;
}

void ReleaseStoreRecord() {
    ReleaseKeptRecord(&s_StoreRecord);
}

// The report's lines go to the log; its blank separators are for the checker's screen.
static void LogReportLine(void* /*context*/, const char* line) {
    if (line[0]) {
        LogLine("%s", line);
    }
}

// The one notification for what a player must fix: the fix itself where there is one thing to
// fix and its words fit, else how many things there are and where to read them.
static void NotifyMustFix(const SettingsReport& report) {
    int count = 0;
    for (int i = 0; i < report.findingCount; ++i) {
        count += report.findings[i].severity == FindingMustFix;
    }
    const SettingsFinding* first = FirstMustFix(report);
    if (count == 1 && first->summary[0]) {
        ShowNotification("[%s] :%s", PluginTitle, first->summary);
    } else {
        ShowNotification(Plural(count, "[%s] :%d thing to fix in Tandrel.ini, %s",
                                "[%s] :%d things to fix in Tandrel.ini, %s"),
                         PluginTitle, count,
                         PluginLogWritten() ? "see Tandrel.log" : "run TandrelCheck.exe");
    }
}

// FNV-1a: tells findings apart; nothing else relies on it.
static uint32_t HashText(const char* text) {
    uint32_t hash = 2166136261u;
    for (; *text; ++text) {
        hash = (hash ^ static_cast<unsigned char>(*text)) * 16777619u;
    }
    return hash;
}

static FileLook LookAt(const wchar_t* settings) {
    FileLook look = {};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (settings && GetFileAttributesExW(settings, GetFileExInfoStandard, &data)) {
        look.exists = true;
        look.lastWrite = data.ftLastWriteTime;
        look.attributes = data.dwFileAttributes;
    }
    return look;
}

static bool SameLook(const FileLook& a, const FileLook& b) {
    return a.exists == b.exists &&
           (!a.exists ||
            (CompareFileTime(&a.lastWrite, &b.lastWrite) == 0 && a.attributes == b.attributes));
}

void WatchSettingsOwnWrite(const wchar_t* settings) {
    s_Watch.look = LookAt(settings);
}

void WatchSettingsOwnWrites(const wchar_t* settings, const StoreTimes* stores, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (stores[i].after.exists) {
            s_Watch.look.exists = true;
            s_Watch.look.lastWrite = stores[i].after.lastWrite;
            s_Watch.look.attributes = stores[i].after.attributes;
            return;
        }
    }
    WatchSettingsOwnWrite(settings);
}

// The hashes of the report's must-fix findings; returns how many.
static int MustFixHashes(const SettingsReport& report, uint32_t hashes[SettingsFindingCapacity]) {
    int count = 0;
    for (int i = 0; i < report.findingCount; ++i) {
        if (report.findings[i].severity == FindingMustFix) {
            hashes[count++] = HashText(report.findings[i].text);
        }
    }
    return count;
}

// The first must-fix finding that the watch's last check did not have; NULL for none.
static const SettingsFinding* FirstNewMustFix(const SettingsReport& report) {
    for (int i = 0; i < report.findingCount; ++i) {
        const SettingsFinding& finding = report.findings[i];
        if (finding.severity != FindingMustFix) {
            continue;
        }
        uint32_t hash = HashText(finding.text);
        bool before = false;
        for (int j = 0; j < s_Watch.mustFixCount; ++j) {
            before = before || s_Watch.mustFix[j] == hash;
        }
        if (!before) {
            return &finding;
        }
    }
    return NULL;
}

// The watch holds the report's must-fix findings as what the player was last told.
static void KeepMustFix(const SettingsReport& report) {
    s_Watch.mustFixCount = MustFixHashes(report, s_Watch.mustFix);
}

// A file another program held past the check's wait is looked at as if it had changed, at the
// next look: once the hold is gone, the check reads the file itself.
static void LookAgainIfHeld(const SettingsReport& report) {
    if (report.held) {
        s_Watch.look = FileLook{};
    }
}

// What the check at start found, as the watch's starting point.
static void WatchSettingsStart(const wchar_t* settings, const SettingsReport& report) {
    WatchSettingsOwnWrite(settings);
    KeepMustFix(report);
    LookAgainIfHeld(report);
}

void ResetHotkeys() {
    memset(&s_Watch, 0, sizeof s_Watch);
    ReleaseStoreRecord();
}

void WatchSettingsPass(const wchar_t* settings) {
    if (++s_Watch.passes % SettingsWatchPasses == 0) {
        WatchSettingsLook(settings);
    }
}

void WatchSettingsLook(const wchar_t* settings) {
    FileLook look = LookAt(settings);
    if (SameLook(look, s_Watch.look)) {
        return;
    }
    s_Watch.look = look;
    WatchSettingsCheckAgain(settings);
}

static bool IsZero(const FILETIME& time) {
    return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

bool WatchSettingsMissedEdit(const StoreTimes* stores, int count) {
    // The first store found the file as the watch last saw it; each later one as the store
    // before it left it. Anything else is a save of somebody's that the stores' own writes would
    // hide.
    FILETIME expected = s_Watch.look.exists ? s_Watch.look.lastWrite : FILETIME{0, 0};
    bool missed = false;
    for (int i = 0; i < count; ++i) {
        const StoreTimes& store = stores[i];
        bool loaded = !IsZero(store.loaded);
        missed = missed || store.changedWhileStoring ||
                 (loaded && CompareFileTime(&store.loaded, &expected) != 0);
        if (loaded || !IsZero(store.left)) {
            expected = store.left;
        }
    }
    return missed;
}

void WatchSettingsCheckAgain(const wchar_t* settings) {
    SettingsWatch& watch = s_Watch;
    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        return;
    }
    LogLine("Tandrel.ini was changed: checking it again");
    CheckSettingsFile(settings, report);
    DescribeReport(*report, LogReportLine, NULL);
    bool hadMustFix = watch.mustFixCount > 0;
    bool newMustFix = FirstNewMustFix(*report) != NULL;
    KeepMustFix(*report);
    LookAgainIfHeld(*report);
    if (newMustFix) {
        NotifyMustFix(*report);
    } else if (hadMustFix && watch.mustFixCount == 0) {
        ShowNotification("[%s] :Tandrel.ini is in order again: nothing to fix", PluginTitle);
    }
    free(report);
}

void RecoverCutShortStore(const wchar_t* settings, RecoveryMoment moment) {
    char text[MessageCapacity];
    char summary[SummaryCapacity];
    if (RecoverSettingsFile(settings, moment, text, sizeof text, summary, sizeof summary)) {
        LogLine("%s", text);
        if (summary[0]) {
            ShowNotification("[%s] :%s", PluginTitle, summary);
        }
    }
}

void ReportSettingsAtStart(const wchar_t* settings) {
    wchar_t logPath[PluginFilePathCapacity];
    if (PathBesidePlugin(PluginLogName, logPath, PluginFilePathCapacity)) {
        OpenPluginLog(logPath);
    }
    if (!settings) {
        LogLine("Tandrel %s started, but its own path is unknown or longer than %d characters, "
                "so it has no settings file",
                PluginVersion, ModulePathCapacity - 1);
        ShowNotification("[%s] :Plugin folder unknown, no settings read", PluginTitle);
        return;
    }
    char folder[PathTextCapacity];
    PathAsUtf8(PluginFolder, folder, sizeof folder);
    char file[PathTextCapacity];
    PathAsUtf8(settings, file, sizeof file);
    LogLine("Tandrel %s started in %s", PluginVersion, folder);
    LogLine("settings file %s", file);
    ReleaseStoreRecord();
    RecoverCutShortStore(settings, RecoveryAtStart);

    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        LogLine("no memory to check the settings file");
        return;
    }
    CheckSettingsFile(settings, report);
    DescribeReport(*report, LogReportLine, NULL);
    WatchSettingsStart(settings, *report);
    if (FirstMustFix(*report)) {
        NotifyMustFix(*report);
    }
    // Without a log a note that has a summary is worth a word too: nothing else will tell.
    for (int i = 0; !FirstMustFix(*report) && !PluginLogWritten() && i < report->findingCount;
         ++i) {
        if (report->findings[i].summary[0]) {
            ShowNotification("[%s] :%s", PluginTitle, report->findings[i].summary);
            break;
        }
    }
    free(report);
}
