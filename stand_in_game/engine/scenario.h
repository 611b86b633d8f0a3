// Scenarios the stand-in engine plays: which objects exist, which keys are held when, what
// the player holds, hand edits of the settings file, other programs holding it, and when the
// run ends.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum class Trigger { Pass, Time };
enum class Action { Hold, Release, Equip, Setting, ViewSettings, LockSettings, End };
enum class Hand { Left, Right };
enum class HandSlot { Weapon, Shield, Spell };

struct GameObject {
    std::string name;
    uint32_t handle;
    uint32_t formId;
    HandSlot kind; // how the console's equip commands take it
};

struct Step {
    int line;
    Trigger trigger;
    uint32_t when; // the pass number, or the simulated time in milliseconds
    Action action;
    std::vector<uint8_t> keys;
    Hand hand;
    HandSlot slot;
    int object; // index into the objects, -1 for none
    std::string key;
    std::string value;
    uint32_t ms; // how long another program holds the settings file
};

struct Scenario {
    std::vector<GameObject> objects;
    std::vector<Step> steps; // in the order of the file
};

// Parses a scenario; on a fault returns false and names the line in error.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);
// Reads and parses the scenario file at path.
bool LoadScenario(const char* path, Scenario& scenario, std::string& error);
