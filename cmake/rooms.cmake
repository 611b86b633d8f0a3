# The rooms of the plugin and its tools: one folder each, lowest first, with the rooms each one
# uses. CMakeLists.txt makes one target of each folder's sources from this table, and the test
# include_order holds every include to it: a file includes headers of its own room and of the
# rooms its room uses, all of them lower, so no arrow runs back up.
set(TANDREL_ROOMS files base plugin settings diagnostics repair keys hotkeys dll checker)
# Writing files safely: numbered files beside another, durable writes, a replace through a
# temporary file or a write in place after a safety copy, the wait for passing holds.
set(TANDREL_ROOM_files_USES "")
# Name, version, folder and paths, bounded text, Tandrel.log.
set(TANDREL_ROOM_base_USES files)
# The engine boundary: attach, binding, the critical-error box, the script calls.
set(TANDREL_ROOM_plugin_USES base)
# The settings file: keys, reader, lines, loader, files beside it, slot rule, writer.
set(TANDREL_ROOM_settings_USES files base)
# The settings check: findings and the report lines, key names, the repair's plan.
set(TANDREL_ROOM_diagnostics_USES files base settings)
# The repair of moved pair lines, for the checker.
set(TANDREL_ROOM_repair_USES files base settings diagnostics)
# The checker's keys screen: a hotkey set by pressing it, and the write of its line.
set(TANDREL_ROOM_keys_USES files base settings diagnostics repair)
# The script: loop, recall, capture, and the check in the game.
set(TANDREL_ROOM_hotkeys_USES files base plugin settings diagnostics)
# Tandrel.asi: its exports, .def, version resource and download page.
set(TANDREL_ROOM_dll_USES base plugin hotkeys)
# TandrelCheck.exe.
set(TANDREL_ROOM_checker_USES files base settings diagnostics repair keys)
