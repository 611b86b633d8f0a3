// The built Tandrel.asi as a file: what a loader and a player's file manager see of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

class BuiltPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        path = BinFolder() + "\\Tandrel.asi";
        // Mapped as an image without running its entry point or loading its imports.
        image = LoadLibraryExA(path.c_str(), NULL, DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(nullptr, image) << path << " error " << GetLastError();
        base = reinterpret_cast<const char*>(image);
        const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    }
    void TearDown() override {
        if (image) {
            FreeLibrary(image);
        }
    }
    const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
        return nt->OptionalHeader.DataDirectory[entry];
    }

    std::string path;
    HMODULE image = NULL;
    const char* base = nullptr;
    const IMAGE_NT_HEADERS32* nt = nullptr;
};

TEST_F(BuiltPlugin, IsA32BitDll) {
    EXPECT_EQ(IMAGE_FILE_MACHINE_I386, nt->FileHeader.Machine);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(IMAGE_NT_OPTIONAL_HDR32_MAGIC, nt->OptionalHeader.Magic);
}

TEST_F(BuiltPlugin, ExportsOnlyMainUnderTheModuleNameTandrelAsi) {
    const IMAGE_DATA_DIRECTORY& entry = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(0u, entry.VirtualAddress);
    const IMAGE_EXPORT_DIRECTORY* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    EXPECT_STREQ("Tandrel.asi", base + exports->Name);
    EXPECT_EQ(1u, exports->NumberOfFunctions);
    ASSERT_EQ(1u, exports->NumberOfNames);
    const DWORD* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    EXPECT_STREQ("main", base + names[0]);
}

TEST_F(BuiltPlugin, ImportsNothingButSystemLibraries) {
    const IMAGE_DATA_DIRECTORY& entry = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    const IMAGE_IMPORT_DESCRIPTOR* import =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
    std::vector<std::string> libraries;
    for (; import->Name; ++import) {
        std::string name = base + import->Name;
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        libraries.push_back(name);
    }
    std::sort(libraries.begin(), libraries.end());
    const std::vector<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll"};
    EXPECT_TRUE(std::includes(system.begin(), system.end(), libraries.begin(), libraries.end()))
        << ::testing::PrintToString(libraries);
    EXPECT_TRUE(std::find(libraries.begin(), libraries.end(), "kernel32.dll") != libraries.end());
}

TEST_F(BuiltPlugin, CarriesAVersionResource) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_NE(0u, size);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    for (const auto& field :
         {std::make_pair("ProductName", "Tandrel"), std::make_pair("FileVersion", TANDREL_VERSION),
          std::make_pair("OriginalFilename", "Tandrel.asi")}) {
        char* value = nullptr;
        UINT length = 0;
        std::string query = std::string("\\StringFileInfo\\040904b0\\") + field.first;
        ASSERT_TRUE(
            VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << field.first;
        EXPECT_STREQ(field.second, value);
    }
}

} // namespace
