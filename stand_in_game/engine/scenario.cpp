// The scenario format, one step a line; '#' starts a comment:
//
//   object NAME FORMID [KIND]   something the player can hold: a weapon (the default), a
//                               shield or a spell; the console's equip commands go by it
//   pass N ACTION               ACTION when pass N of the hotkey loop begins (pass 1: at start)
//   at MS ACTION                ACTION when the simulated clock reaches MS milliseconds
//
// ACTION is one of
//   hold CODE...                hold the keys with these virtual-key codes (1 to 255)
//   release CODE...             let them go
//   left weapon|shield|spell NAME|none
//   right weapon|spell NAME|none
//   setting KEY VALUE           edit KEY=VALUE in the settings file, as a player would
//   view-settings               another program opens the settings file for reading, sharing
//                               reading and writing but not deleting (as some viewers do), and
//                               holds it to the end of the run
//   lock-settings MS            at the next form identifier lookup (inside a store, after the
//                               file was read) another program holds the file without sharing
//                               for MS milliseconds of the plugin's own clock, which runs
//                               only while the plugin sleeps (so a busy machine changes nothing)
//   end                         end the run
//
// Numbers are decimal or 0x hexadecimal; a form identifier may also be negative decimal.
#include "stand_in_game/engine/scenario.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace {

const uint32_t FirstObjectHandle = 0x00a00010;

bool ParseNumber(const std::string& word, long long low, long long high, long long& value) {
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    value = hex ? strtoll(word.c_str() + 2, &end, 16) : strtoll(word.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high && !(hex && word.size() == 2);
}

int FindObject(const Scenario& scenario, const std::string& name) {
    for (size_t i = 0; i < scenario.objects.size(); ++i) {
        if (scenario.objects[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Parses the action words of a step; returns an empty text or the fault.
std::string ParseAction(const Scenario& scenario, const std::vector<std::string>& words,
                        Step& step) {
    if (words.empty()) {
        return "a step needs an action (hold, release, left, right, setting, view-settings, "
               "lock-settings or end)";
    }
    const std::string& verb = words[0];
    if (verb == "hold" || verb == "release") {
        step.action = verb == "hold" ? Action::Hold : Action::Release;
        if (words.size() < 2) {
            return "'" + verb + "' needs at least one virtual-key code";
        }
        for (size_t i = 1; i < words.size(); ++i) {
            long long code = 0;
            if (!ParseNumber(words[i], 1, 255, code)) {
                return "'" + words[i] + "' is not a virtual-key code from 1 to 255";
            }
            step.keys.push_back(static_cast<uint8_t>(code));
        }
        return "";
    }
    if (verb == "left" || verb == "right") {
        step.action = Action::Equip;
        step.hand = verb == "left" ? Hand::Left : Hand::Right;
        if (words.size() != 3) {
            return "'" + verb + "' takes a slot and an object name (or none)";
        }
        if (words[1] == "weapon") {
            step.slot = HandSlot::Weapon;
        } else if (words[1] == "spell") {
            step.slot = HandSlot::Spell;
        } else if (words[1] == "shield" && step.hand == Hand::Left) {
            step.slot = HandSlot::Shield;
        } else {
            return "'" + words[1] + "' is no slot of the " + verb + " hand (" +
                   (step.hand == Hand::Left ? "weapon, shield or spell" : "weapon or spell") + ")";
        }
        step.object = words[2] == "none" ? -1 : FindObject(scenario, words[2]);
        if (words[2] != "none" && step.object < 0) {
            return "no object named '" + words[2] + "' (declare it with 'object' first)";
        }
        return "";
    }
    if (verb == "setting") {
        step.action = Action::Setting;
        if (words.size() != 3) {
            return "'setting' takes a key and a value";
        }
        step.key = words[1];
        step.value = words[2];
        return "";
    }
    if (verb == "view-settings") {
        step.action = Action::ViewSettings;
        return words.size() == 1 ? "" : "'view-settings' takes nothing after it";
    }
    if (verb == "lock-settings") {
        step.action = Action::LockSettings;
        long long ms = 0;
        if (words.size() != 2 || !ParseNumber(words[1], 1, 60000, ms)) {
            return "'lock-settings' takes a time in ms from 1 to 60000";
        }
        step.ms = static_cast<uint32_t>(ms);
        return "";
    }
    if (verb == "end") {
        step.action = Action::End;
        return words.size() == 1 ? "" : "'end' takes nothing after it";
    }
    return "unknown action '" + verb + "'";
}

std::string ParseLine(Scenario& scenario, const std::vector<std::string>& words, int line) {
    const std::string& first = words[0];
    if (first == "object") {
        long long formId = 0;
        if (words.size() != 3 && words.size() != 4) {
            return "'object' takes a name, a form identifier and maybe a kind";
        }
        if (!ParseNumber(words[2], -2147483648LL, 0xffffffffLL, formId)) {
            return "'" + words[2] + "' is not a 32-bit form identifier";
        }
        if (words[1] == "none" || FindObject(scenario, words[1]) >= 0) {
            return "the object name '" + words[1] + "' is taken";
        }
        std::string kind = words.size() == 4 ? words[3] : "weapon";
        if (kind != "weapon" && kind != "shield" && kind != "spell") {
            return "'" + kind + "' is no kind of object (weapon, shield or spell)";
        }
        uint32_t handle = FirstObjectHandle + 0x10 * static_cast<uint32_t>(scenario.objects.size());
        HandSlot slot = kind == "weapon"   ? HandSlot::Weapon
                        : kind == "shield" ? HandSlot::Shield
                                           : HandSlot::Spell;
        scenario.objects.push_back({words[1], handle, static_cast<uint32_t>(formId), slot});
        return "";
    }
    if (first != "pass" && first != "at") {
        return "unknown step '" + first + "' (object, pass or at)";
    }
    Step step = {};
    step.line = line;
    step.object = -1;
    step.trigger = first == "pass" ? Trigger::Pass : Trigger::Time;
    long long when = 0;
    if (words.size() < 2 || !ParseNumber(words[1], first == "pass" ? 1 : 0, 100000000, when)) {
        return first == "pass" ? "'pass' needs a pass number from 1" : "'at' needs a time in ms";
    }
    step.when = static_cast<uint32_t>(when);
    std::string fault =
        ParseAction(scenario, std::vector<std::string>(words.begin() + 2, words.end()), step);
    if (fault.empty()) {
        scenario.steps.push_back(step);
    }
    return fault;
}

} // namespace

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error) {
    std::istringstream lines(text);
    std::string content;
    bool ends = false;
    for (int line = 1; std::getline(lines, content); ++line) {
        content = content.substr(0, content.find('#'));
        std::istringstream wordStream(content);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;) {
            words.push_back(word);
        }
        if (words.empty()) {
            continue;
        }
        std::string fault = ParseLine(scenario, words, line);
        if (!fault.empty()) {
            error = "line " + std::to_string(line) + ": " + fault;
            return false;
        }
        ends = ends || (!scenario.steps.empty() && scenario.steps.back().line == line &&
                        scenario.steps.back().action == Action::End);
    }
    if (!ends) {
        error = "the scenario never ends: add a step such as 'pass 10 end'";
        return false;
    }
    return true;
}

bool LoadScenario(const char* path, Scenario& scenario, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open the scenario file";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScenario(text.str(), scenario, error);
}
