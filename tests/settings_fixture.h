// A plugin module in a folder of its own, apart from the current directory, for tests of the
// settings file: PluginModule names it, as it would name Tandrel.asi in a game.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/plugin_log.h"
#include "fake_engine.h"
#include "files/file_write.h"
#include "hotkeys/hotkeys.h"
#include "plugin/engine_api.h"
#include "settings/pair_slot_check.h"
#include "settings/pair_slot_writer.h"
#include "settings/settings_file.h"
#include "settings/settings_load.h"
#include "settings/settings_reader.h"
#include "settings/settings_write.h"
#include "test_files.h"

class SettingsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallFakeEngine();
        root = MakeScratchFolder("settings");
        pluginFolder = root + "\\plugins";
        workingFolder = root + "\\game";
        MakeFolder(pluginFolder);
        MakeFolder(workingFolder);
        // Any DLL serves as the module whose folder the settings file lives in.
        std::string module = pluginFolder + "\\Tandrel.asi";
        CopyOrFail(BinFolder() + "\\engines\\complete\\ScriptDragon.dll", module);
        PluginModule = LoadLibraryA(module.c_str());
        ASSERT_NE(nullptr, PluginModule) << GetLastError();
        ASSERT_TRUE(LocatePluginFolder(PluginModule));
        settingsPath = pluginFolder + "\\Tandrel.ini";
        GetCurrentDirectoryA(MAX_PATH, previousDirectory);
        SetCurrentDirectoryA(workingFolder.c_str());
    }

    void TearDown() override {
        // The open log would keep the folder from going.
        ClosePluginLog();
        SetCurrentDirectoryA(previousDirectory);
        if (PluginModule) {
            FreeLibrary(PluginModule);
        }
        PluginModule = NULL;
        LocatePluginFolder(NULL);
        RemoveTree(root);
    }

    std::string root;
    std::string pluginFolder;
    std::string workingFolder;
    std::string settingsPath;
    // The settings file's path as the script finds it at its start.
    const wchar_t* ScriptSettingsPath() {
        return LocateSettingsFile(settingsPathW, PluginFilePathCapacity);
    }
    wchar_t settingsPathW[PluginFilePathCapacity] = L"";
    char previousDirectory[MAX_PATH] = "";

    // Runs body with the plugin's module handle naming no file, so there is no plugin folder.
    template <typename Body> void WithoutAModuleFile(Body body) {
        HMODULE module = PluginModule;
        PluginModule = reinterpret_cast<HMODULE>(0x12340000);
        LocatePluginFolder(PluginModule);
        body();
        PluginModule = module;
        LocatePluginFolder(PluginModule);
    }
};
