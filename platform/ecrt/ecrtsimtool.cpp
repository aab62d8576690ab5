// The serial device behind the simulated tool-end board, run by the board's
// cycle hook.

#include "ecrtsimtool.h"

#include <map>
#include <vector>

#include "ecrtsim.h"

namespace {

// Imitates a serial device that is reached through two command words and two status words of the
// tool-end board. Each cycle first moves the modelled position and then steps both words: a new
// command is logged, waits out the delay and is answered from a script, from the gripper model or
// by an injected fault. Both words share the one model in g_device, while scripts, faults and logs
// are kept per word. Init and attach replace the whole device, so settings have to follow them.
constexpr int kToolBoard = 7;
constexpr uint16_t kCommand[2] = {0x5021, 0x5022};
constexpr uint16_t kStatus[2] = {0x5031, 0x5032};
constexpr size_t kCommandLimit = 10000;

struct Script {
    std::vector<int> answers;
    // Index of the next answer; once it equals the size, the last answer is repeated, so {5, 7}
    // gives 5, 7, 7.
    size_t next = 0;
};

struct Word {
    uint32_t lastCommand = 0;
    int countdown = -1;
    uint32_t pending = 0;  // the command being answered
    uint32_t lastAnswer = 0;
    int injectMode = ECRTSIM_TOOL_NORMAL;
    int injectCount = 0;
    std::map<int, Script> scripts;
    std::vector<uint32_t> seen;
};

struct Device {
    int delay = 3;
    int model = ECRTSIM_TOOL_MODEL_NONE;
    int position = 0, target = 0;  // percent
    int speed = 100;
    int strokeCycles = 0;          // 0: one percent per cycle
    int travelled = 0;             // speed-cycles since the last percent step
    bool active = false;
    Word words[2];
} g_device;

// Field layout of a word: function, counter and data.
int FunctionOf(int w, uint32_t c) { return w == 0 ? (c >> 12) & 0xF : (c >> 20) & 0xFF; }

int ModelData(int function, uint32_t command)
{
    Device &d = g_device;
    const int data = command & 0xFF;
    if (d.model == ECRTSIM_TOOL_MODEL_MAKER0) {
        switch (function) {
        // Data 9 (activate and go) keeps the gripper active.
        case 1: d.active = (data & 1) != 0; return data;
        case 2: d.target = data; return data;
        case 3: d.speed = data; return 0;
        case 5: {
            // An active gripper that has reached its target answers 0x08 + 0x30 + 0x40 = 0x78.
            int answer = 0x08;
            if (d.active) answer |= 0x30;
            if (d.position == d.target) answer |= 0x40;
            return answer;
        }
        case 7: return d.target;
        case 8: return d.position;
        default: return 0;
        }
    }
    if (d.model == ECRTSIM_TOOL_MODEL_MAKER1) {
        if (function == 2) d.target = data;
        if (function == 8) return d.position;
        return function == 2 ? data : 0;
    }
    return 0;
}

uint32_t Answer(int w, uint32_t command)
{
    Word &word = g_device.words[w];
    const int function = FunctionOf(w, command);
    int data = 0;
    auto s = word.scripts.find(function);
    // A script takes precedence and bypasses the model: a scripted function 2 leaves the target as
    // it was.
    if (s != word.scripts.end() && !s->second.answers.empty()) {
        Script &script = s->second;
        data = script.answers[script.next < script.answers.size() ? script.next : script.answers.size() - 1];
        if (script.next < script.answers.size()) ++script.next;
    } else {
        data = ModelData(function, command);
    }
    if (w == 0) return (command & 0xFFFFFF00u) | (uint32_t)(data & 0xFF);
    return (command & 0xFFFF0000u) | (uint32_t)(data & 0xFFFF);
}

uint32_t Injected(int w, uint32_t command, int mode)
{
    const Word &word = g_device.words[w];
    if (w == 0) {
        const uint32_t f = mode == ECRTSIM_TOOL_TIMEOUT ? 0xE : 0xF;
        switch (mode) {
        // Data wraps within its own field, so after an answer ending in 0x12FF comes 0x1200. The
        // current command plays no part in this answer.
        case ECRTSIM_TOOL_SAME_KEY: return (word.lastAnswer & 0xFFFFFF00u) | ((word.lastAnswer + 1) & 0xFF);
        // Swaps the function and clears the data but keeps the counter: 0x00001234 becomes
        // 0x0000E200 on a timeout and 0x0000F200 on a rejection.
        default: return (command & 0xFFFF0F00u) | f << 12;
        }
    }
    const uint32_t f = mode == ECRTSIM_TOOL_TIMEOUT ? 0xFE : 0xFF;
    if (mode == ECRTSIM_TOOL_SAME_KEY) return (word.lastAnswer & 0xFFFF0000u) | ((word.lastAnswer + 1) & 0xFFFF);
    return (command & 0xF00F0000u) | f << 20;
}

void StepWord(int w)
{
    Word &word = g_device.words[w];
    const uint32_t command = (uint32_t)ecrtSimGetOutput(kToolBoard, kCommand[w], 0);
    const uint32_t keyMask = w == 0 ? 0x0000FF00u : 0x0FFF0000u;
    // Function and counter form the key; a change of data alone is not a new command. A zero word
    // is skipped without touching lastCommand, so the same key after it is still not new.
    if (command != 0 && (command & keyMask) != (word.lastCommand & keyMask)) {
        word.lastCommand = command;
        if (word.seen.size() < kCommandLimit) word.seen.push_back(command);
        word.pending = command;
        // A command that arrives before the previous one is answered replaces it and restarts the
        // delay; the earlier one stays in the log but gets no answer.
        word.countdown = g_device.delay;
    }
    if (word.countdown < 0 || word.countdown-- > 0) return;
    int mode = ECRTSIM_TOOL_NORMAL;
    // Faults are counted when an answer falls due, not when the command arrives. A negative count
    // is never used up.
    if (word.injectCount != 0) {
        mode = word.injectMode;
        if (word.injectCount > 0) --word.injectCount;
    }
    if (mode == ECRTSIM_TOOL_SILENT) return;
    const uint32_t answer = mode == ECRTSIM_TOOL_NORMAL ? Answer(w, word.pending) : Injected(w, word.pending, mode);
    word.lastAnswer = answer;
    ecrtSimSetInput(kToolBoard, kStatus[w], 0, answer);
}

// One percent a step; with a stroke, a step once the speed has covered it:
// a percent takes strokeCycles / 100 cycles at speed 100.
void MovePosition()
{
    Device &d = g_device;
    if (d.position == d.target) {
        d.travelled = 0;
        return;
    }
    if (d.strokeCycles > 0) {
        // One percent costs strokeCycles * 100 units and a cycle adds 100 times the speed. With a
        // stroke of 200, a percent takes two cycles at speed 100 and four at speed 50.
        d.travelled += 100 * (d.speed < 1 ? 1 : d.speed > 100 ? 100 : d.speed);
        if (d.travelled < d.strokeCycles * 100) return;
        // The remainder is carried over so that uneven strokes average out: a stroke of 150 at
        // speed 100 gives two steps in three cycles.
        d.travelled -= d.strokeCycles * 100;
    }
    d.position += d.position < d.target ? 1 : -1;
}

void Cycle(int, void *) { ecrtSimToolCycle(); }

}  // namespace

void ecrtSimToolInit(void) { g_device = Device(); }

void ecrtSimToolCycle(void)
{
    // Moving first means that an answer given in this cycle reports the new position, and that a
    // target set in this cycle takes effect in the next.
    MovePosition();
    StepWord(0);
    StepWord(1);
}

void ecrtSimToolAttach(void)
{
    ecrtSimToolInit();
    ecrtSimSetCycleHook(kToolBoard, Cycle, nullptr);
}

void ecrtSimToolSetDelay(int cycles) { g_device.delay = cycles < 0 ? 0 : cycles; }

void ecrtSimToolScript(int word, int function, const int *data, int n)
{
    if (word < 0 || word > 1) return;
    Script s;
    for (int k = 0; k < n; ++k) s.answers.push_back(data[k]);
    // Setting a script again starts it from its first answer. With n 0 or less, data is not read.
    if (n <= 0) g_device.words[word].scripts.erase(function);
    else g_device.words[word].scripts[function] = s;
}

void ecrtSimToolSetModel(int model) { g_device.model = model; }

void ecrtSimToolSetStroke(int cycles) { g_device.strokeCycles = cycles < 0 ? 0 : cycles; }

int ecrtSimToolPosition(void) { return g_device.position; }

void ecrtSimToolInject(int word, int mode, int count)
{
    if (word < 0 || word > 1) return;
    g_device.words[word].injectMode = mode;
    g_device.words[word].injectCount = count;
}

size_t ecrtSimToolCommands(int word, uint32_t *out, size_t max)
{
    if (word < 0 || word > 1) return 0;
    const std::vector<uint32_t> &seen = g_device.words[word].seen;
    for (size_t k = 0; k < seen.size() && k < max && out != nullptr; ++k) out[k] = seen[k];
    // Returns the number logged, not the number copied, so a call with a null out gives the size
    // needed.
    return seen.size();
}

void ecrtSimToolClearCommands(void)
{
    for (Word &w : g_device.words) w.seen.clear();
}
