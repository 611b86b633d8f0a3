// The library's exports and nothing else: the entry-point handler and the script entry,
// exported as `main` through Tandrel.def.
#include "hotkeys/hotkeys.h"
#include "plugin/engine_api.h"

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return PluginAttach(module, reason, reserved);
}

extern "C" void __cdecl ScriptMain(void) {
    RunScript();
}
