// The built Tandrel.asi as a file: what a loader and a player's file manager see of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

// Maps the plugin anew for each test. Because it is mapped as an image, an address from its
// headers added to base points straight at the data; ImportedFunctions, which reads the raw file,
// has to translate addresses first. base and nt are good until FreeLibrary in TearDown.
class BuiltPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        path = BinFolder() + "\\Tandrel.asi";
        // Mapped as an image without running its entry point or loading its imports.
        image = LoadLibraryExA(path.c_str(), NULL, DONT_RESOLVE_DLL_REFERENCES);
        // A fatal failure here keeps the test body from running, so the tests use nt without a
        // check. TearDown still runs, hence its test of image.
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

// Machine and Magic stand at the same offsets in 32-bit and 64-bit headers, so a 64-bit build
// fails here with a clear mismatch although it is read through the 32-bit structures.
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
    // Counts exports with and without a name. Together with the single name required below, this
    // rules out an export that has just a number.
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
    // The table carries no count: an entry whose Name is 0 ends it.
    for (; import->Name; ++import) {
        std::string name = base + import->Name;
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        libraries.push_back(name);
    }
    std::sort(libraries.begin(), libraries.end());
    // Has to stay in alphabetical order, because std::includes works on two sorted ranges.
    const std::vector<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll"};
    EXPECT_TRUE(std::includes(system.begin(), system.end(), libraries.begin(), libraries.end()))
        << ::testing::PrintToString(libraries);
    // An empty import list would pass the check above, so one library is required by name.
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
        // The strings lie under a key made of language and code page. A resource built under
        // another key fails the query even if its texts are right.
        std::string query = std::string("\\StringFileInfo\\040904b0\\") + field.first;
        ASSERT_TRUE(
            VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << field.first;
        EXPECT_STREQ(field.second, value);
    }
}

// The functions a program's file imports, as "library!function" with the library in lower
// case, read from the file itself.
std::vector<std::string> ImportedFunctions(const std::string& path) {
    std::vector<std::string> imports;
    std::string file = ReadBytes(path);
    const char* base = file.data();
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS32* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // Where an address of the loaded image lies in the file.
    auto at = [&](DWORD rva) -> const char* {
        // Takes the section whose range holds rva and carries the distance from its start over to
        // the file. For a section at address 0x1000 with 0x600 bytes at file offset 0x400, 0x1234
        // gives 0x400 + 0x234 = 0x634. 0x1600 is past its end and gives null unless another
        // section holds it.
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress + section.SizeOfRawData) {
                return base + section.PointerToRawData + (rva - section.VirtualAddress);
            }
        }
        return nullptr;
    };
    DWORD directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    // A program without imports has address 0 here, which lies in no section, so at returns null
    // and the list comes back empty.
    for (auto import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(directory));
         import && import->Name; ++import) {
        std::string library = at(import->Name);
        std::transform(library.begin(), library.end(), library.begin(), ::tolower);
        // OriginalFirstThunk may be 0, and then FirstThunk serves. In the file it still leads to
        // the names; the loader replaces them with function addresses just in memory.
        DWORD thunks = import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
        for (auto thunk = reinterpret_cast<const DWORD*>(at(thunks)); thunk && *thunk; ++thunk) {
            // An import by number has no name to read, and its value is not an address that could
            // be followed. It is skipped and does not appear in the result.
            if (!(*thunk & IMAGE_ORDINAL_FLAG32)) {
                imports.push_back(library + "!" +
                                  reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(at(*thunk))->Name);
            }
        }
    }
    return imports;
}

// Most of this test looks for things that must be absent, which a broken reading would also
// report. So the list must not be empty, ReadFile must be in it, and the same function must find
// MessageBoxA in the plugin.
TEST(BuiltChecker, ImportsNothingOfTheEngineOrTheScriptAndHoldsNoConsoleCommand) {
    const std::string path = BinFolder() + "\\TandrelCheck.exe";
    std::vector<std::string> imports = ImportedFunctions(path);
    ASSERT_FALSE(imports.empty()) << path;
    EXPECT_NE(imports.end(), std::find(imports.begin(), imports.end(), "kernel32.dll!ReadFile"))
        << ::testing::PrintToString(imports);
    for (const std::string& import : imports) {
        std::string function = import.substr(import.find('!') + 1);
        for (const char* forbidden : {"MessageBoxA", "GetKeyState", "LoadLibraryA"}) {
            EXPECT_NE(forbidden, function) << import;
        }
    }
    // The whole file is searched, not just its imports, so a command in its data or resources is
    // found too, as long as it is stored as one-byte text.
    std::string file = ReadBytes(path);
    for (const char* command : {"equipitem", "equipspell"}) {
        EXPECT_EQ(std::string::npos, file.find(command)) << command;
    }
    // The same reading of the plugin finds what it must import.
    std::vector<std::string> plugin = ImportedFunctions(BinFolder() + "\\Tandrel.asi");
    EXPECT_NE(plugin.end(), std::find(plugin.begin(), plugin.end(), "user32.dll!MessageBoxA"))
        << ::testing::PrintToString(plugin);
}

TEST(PlayersReadme, HasCrLfLineEndsAndThePartsPlayersLookFor) {
    const std::string readme = ReadBytes(BinFolder() + "\\Tandrel-readme.txt");
    ASSERT_FALSE(readme.empty());
    // The ASSERT stops at the first bad line end, so a file with bare LF throughout gives one
    // message. at > 0 keeps the look at the byte before from leaving the text.
    for (size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a line end without CR at byte " << at;
    }
    // The parts in the order players look for them, each a heading underlined.
    size_t last = 0;
    for (const char* part : {"What it does", "Requirements", "Installing", "Using it",
                             "Changing the keys", "Questions and troubleshooting", "Updating",
                             "Uninstalling", "Compatibility and known limits", "Version history",
                             "Reporting a problem", "Credits and licence", "Technical notes"}) {
        // The line end before and the underline after make it a heading: the same words in running
        // text do not count.
        size_t at = readme.find(std::string("\r\n") + part + "\r\n---");
        EXPECT_NE(std::string::npos, at) << part;
        EXPECT_LT(last, at) << part << " stands out of order";
        // A missing part leaves last as it was, so the parts after it are still measured from the
        // last one found.
        last = at == std::string::npos ? last : at;
    }
    // What players look for inside them.
    for (const char* part : {"Key numbers", "Num Lock", "Ctrl+G", "attach Tandrel.log",
                             "Tandrel.ini.bak", "Tandrel-copy0.ini", "Tandrel-readme.txt",
                             "\"[Vexa]Tandrel] :Pair 1 not saved!\"", "item ID 0001397E"}) {
        EXPECT_NE(std::string::npos, readme.find(part)) << part;
    }
    EXPECT_EQ(std::string::npos, readme.find("key code")) << "key number throughout";
}

// A notification as the readme's table names it: every key (with its value) one word, every
// number one digit.
std::string Generalized(const std::string& text) {
    // Keys go first: once the digits are N, "pair1" would no longer match. "pair1left=0" becomes
    // "KEY" and "pair1=x is no key number" becomes "KEY is no key number", while "Pair 3: left
    // hand set" holds no key and becomes "Pair N: left hand set".
    std::string keys = std::regex_replace(
        text, std::regex("(pair|load)[1-4](left|right)?(=[^ :]*)?"), std::string("KEY"));
    return std::regex_replace(keys, std::regex("[0-9]+"), std::string("N"));
}

// Whether a notification is one an entry of the table stands for: the entry's words in order,
// "..." for anything.
bool StandsFor(const std::string& entry, const std::string& notification) {
    // The texts between the "...": "Pair N: ... not saved!" gives "Pair N:" and "not saved!", with
    // the blanks beside the dots dropped. An entry that starts or ends with "..." gets an empty
    // first or last piece.
    std::vector<std::string> pieces;
    for (size_t at = 0;;) {
        size_t dots = entry.find("...", at);
        // A blank beside "..." may stand for none.
        std::string piece = entry.substr(at, dots == std::string::npos ? dots : dots - at);
        piece.erase(0, at > 0 && !piece.empty() && piece[0] == ' ' ? 1 : 0);
        piece.erase(dots != std::string::npos && !piece.empty() && piece.back() == ' '
                        ? piece.size() - 1
                        : piece.size());
        pieces.push_back(piece);
        if (dots == std::string::npos) {
            break;
        }
        at = dots + 3;
    }
    if (notification.compare(0, pieces.front().size(), pieces.front()) != 0) {
        return false;
    }
    size_t at = pieces.front().size();
    for (size_t i = 1; i < pieces.size(); ++i) {
        // The last piece is searched from the end, because it has to close the notification. With
        // the entry "a ... b" and the notification "a b c b", a search from the front stops at
        // index 2 and leaves text over; rfind gives index 6, where the text ends.
        size_t found = i + 1 == pieces.size() && !pieces[i].empty()
                           ? notification.rfind(pieces[i])
                           : notification.find(pieces[i], at);
        // rfind looks through the whole notification, so it may hit text before at that earlier
        // pieces have already used.
        if (found == std::string::npos || found < at) {
            return false;
        }
        at = found + pieces[i].size();
    }
    // Nothing may be left over unless the entry ends in "...". An entry without "..." is a single
    // piece, so the two texts have to be equal.
    return at == notification.size() || (pieces.size() > 1 && pieces.back().empty());
}

TEST(PlayersReadme, ItsMessagesTableHoldsEveryNotificationTheGameCanShow) {
    const std::string readme = ReadBytes(BinFolder() + "\\Tandrel-readme.txt");
    size_t from = readme.find("  What you see ");
    size_t to = readme.find("\r\n\r\n", from);
    ASSERT_NE(std::string::npos, from);
    // The first column, its rows joined, and every quoted text in it.
    std::string column;
    for (size_t at = from; at < to;) {
        size_t end = readme.find("\r\n", at);
        std::string line = readme.substr(at, end - at);
        // The table has fixed columns: two characters of indent, then 40 for the first column. A
        // text wrapped over several rows is joined again here, and the padding between its parts
        // shrinks to one blank further down.
        column += " " + (line.size() > 2 ? line.substr(2, 40) : "");
        at = end + 2;
    }
    std::vector<std::string> entries;
    for (size_t open = column.find('"'); open != std::string::npos;
         open = column.find('"', column.find('"', open + 1) + 1)) {
        size_t close = column.find('"', open + 1);
        ASSERT_NE(std::string::npos, close) << column;
        std::string entry = std::regex_replace(column.substr(open + 1, close - open - 1),
                                               std::regex(" +"), std::string(" "));
        entries.push_back(Generalized(entry));
    }
    // What the game shows: every notification of the corpus, and those of the plugin's own.
    std::vector<std::string> notifications = {
        "Loaded!",
        "Pair 1 set!",
        "Pair 2 not saved!",
        "Pair 2 not saved: another program holds Tandrel.ini",
        "Pair 3: left hand set, right hand not saved!",
        "Pair 4: right hand set, left hand not saved!",
        "1 thing to fix in Tandrel.ini, run TandrelCheck.exe",
        "3 things to fix in Tandrel.ini, see Tandrel.log",
        "Tandrel.ini is in order again: nothing to fix",
        "Plugin folder unknown, no settings read",
        "A store was cut short: see Tandrel.log",
        "Pair 1 was cut short: store it again",
        "A store was cut short: check Tandrel.ini",
        "Tandrel.ini is back as before: store pair 1 again",
        "Tandrel.ini is kept as you saved it: see Tandrel.log",
        "Tandrel.ini is kept as you saved it; its old text is in Tandrel-copy0.ini",
        "Tandrel.ini was deleted: its old text is kept, see Tandrel.log",
        "Delete the folder Tandrel.store beside Tandrel.ini",
        "Delete the copy of Tandrel.ini in VirtualStore",
        "Move the game out of Program Files",
        "The plugin folder takes no new file: allow it",
        "The folder of Tandrel.ini does not exist",
        "Move Tandrel.ini beside Tandrel.asi",
        "Tandrel.ini is a folder: put the file in its place",
        "Tandrel.ini cannot be read: close what holds it",
        "Tandrel.ini cannot be read",
        "Tandrel.ini is over 16 MiB: start from the one that came with it",
        "Tandrel.ini is empty: copy the one that came with it",
        "Tandrel.ini is not text: copy the one that came with it",
        "Save Tandrel.ini as ANSI: it is UTF-16 big-endian",
        "Save Tandrel.ini as ANSI: a UTF-8 mark hides [main]",
        "Save Tandrel.ini as ANSI in Notepad",
        "Save Tandrel.ini again as ANSI in Notepad",
        "The path to Tandrel.ini is too long: move the game",
        "Lines are missing from the pair lines: double-click TandrelCheck.exe",
        "pair1=x is no key number: write a number",
    };
    std::string corpus = "Z:" CORPUS_DIR;
    std::replace(corpus.begin(), corpus.end(), '/', '\\');
    for (const std::string& name : FilesIn(corpus)) {
        // ".expected" has 9 characters. The length is tested first, since for a shorter name the
        // subtraction would wrap around and substr would throw.
        if (name.size() < 9 || name.substr(name.size() - 9) != ".expected") {
            continue;
        }
        for (const std::string& line : SplitLines(ReadBytes(corpus + "\\" + name))) {
            const std::string lead = "notification \"[Vexa]Tandrel] :";
            if (line.compare(0, lead.size(), lead) == 0) {
                // The last - 1 drops the closing quote: notification "[Vexa]Tandrel] :Loaded!" has
                // 38 characters and lead has 30, so the 7 of Loaded! remain.
                notifications.push_back(line.substr(lead.size(), line.size() - lead.size() - 1));
            }
        }
    }
    // The list above holds 36, so at least 25 have to come from the corpus. A corpus folder that
    // yields no files fails here.
    EXPECT_LT(60u, notifications.size());
    // The check runs one way: an entry that no notification uses is not reported. EXPECT instead
    // of ASSERT lists all the missing ones in one run.
    for (const std::string& notification : notifications) {
        bool named = false;
        for (const std::string& entry : entries) {
            named = named || StandsFor(entry, Generalized(notification));
        }
        EXPECT_TRUE(named) << "the readme's table lacks \"" << notification << "\"";
    }
}

} // namespace
