// Edits made in the editor reach the host: begin-edit at the press, the new value for each
// step, end-edit at the release, with values the host then reads back with getParameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_host.h"

namespace abuse {
namespace {

typedef EditorWindow::Message Message;

struct Step {
    Message message;
    int x, y;
};

// Leaves out the value, which depends on the plug-in's knob scaling; the test compares it with
// getParameter instead.
struct Call {
    VstInt32 opcode;
    VstInt32 index;
    bool operator==(const Call& o) const { return opcode == o.opcode && index == o.index; }
};

// Google Test finds this by argument lookup and prints a mismatch as opcode and index, not as raw
// bytes.
void PrintTo(const Call& c, std::ostream* out)
{
    *out << "{" << c.opcode << ", " << c.index << "}";
}

struct Gesture {
    const char* name;
    std::vector<Step> steps;
    std::vector<Call> calls;  // the edit calls the host gets, in order
};

// The knob's centre and the button's, in the editor.
const int kx = 103, ky = 158, bx = 41, by = 79;
// Parameter 1 belongs to the knob and parameter 0 to the button, the same indices setParameter
// takes.
const Call beginKnob{audioMasterBeginEdit, 1}, knobValue{audioMasterAutomate, 1}, endKnob{audioMasterEndEdit, 1};
const Call beginButton{audioMasterBeginEdit, 0}, buttonValue{audioMasterAutomate, 0}, endButton{audioMasterEndEdit, 0};

// A press on the knob only begins an edit; each later move adds one value, even 400 pixels to the
// side, so three moves give three values. Leaving ends the edit, and the release after it must add
// nothing. A button click carries its value between begin and end. In the row with the filter off,
// the click comes first and the knob must then stay silent.
const Gesture gestures[] = {
    {"knob drag",
     {{Message::Move, kx, ky}, {Message::Press, kx, ky}, {Message::Move, kx, ky - 10},
      {Message::Move, kx, ky - 30}, {Message::Move, kx + 400, ky + 30}, {Message::Release, kx, ky}},
     {beginKnob, knobValue, knobValue, knobValue, endKnob}},
    {"knob drag ended by the pointer leaving",
     {{Message::Move, kx, ky}, {Message::Press, kx, ky}, {Message::Move, kx, ky - 10}, {Message::Leave, 0, 0},
      {Message::Release, kx, ky}},
     {beginKnob, knobValue, endKnob}},
    {"knob pressed and let go unmoved", {{Message::Move, kx, ky}, {Message::Press, kx, ky}, {Message::Release, kx, ky}},
     {beginKnob, endKnob}},
    {"button clicked twice",
     {{Message::Move, bx, by}, {Message::Press, bx, by}, {Message::Release, bx, by}, {Message::Press, bx, by},
      {Message::Release, bx, by}},
     {beginButton, buttonValue, endButton, beginButton, buttonValue, endButton}},
    {"knob pressed while the filter is off",
     {{Message::Move, bx, by}, {Message::Press, bx, by}, {Message::Release, bx, by}, {Message::Move, kx, ky},
      {Message::Press, kx, ky}, {Message::Move, kx, ky - 10}, {Message::Release, kx, ky}},
     {beginButton, buttonValue, endButton}},
    {"press on the background", {{Message::Move, 5, 5}, {Message::Press, 5, 5}, {Message::Release, 5, 5}}, {}},
};

class Edits : public ::testing::TestWithParam<PluginFile> {};

// Replays each row of the table step by step, gathers the edit calls that every step caused, and
// compares the whole sequence at the end.
TEST_P(Edits, EveryGestureIsBracketedAndItsValuesReadBack)
{
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        // A new instance for each gesture, so that a button click in one row cannot leave the
        // filter off for the next.
        Instance plugin(GetParam().path);
        plugin.start(44100.0f, 512);
        EditorWindow window;
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        // Drops what the plug-in said while starting and opening, which is no part of the gesture.
        plugin.clearCalls();
        std::vector<Call> seen;
        for (const Step& s : g.steps) {
            // The list only grows from here on, so entries from this index belong to the step
            // about to be sent.
            const size_t before = plugin.calls().size();
            window.send(s.message, s.x, s.y);
            const std::vector<HostCall> calls = plugin.calls();
            for (size_t i = before; i < calls.size(); ++i) {
                const HostCall& c = calls[i];
                // Other opcodes the plug-in may send are passed over; only the edit calls have a
                // fixed order here.
                if (c.opcode != audioMasterAutomate && c.opcode != audioMasterBeginEdit &&
                    c.opcode != audioMasterEndEdit)
                    continue;
                seen.push_back({c.opcode, c.index});
                // The value sent is what the host reads back at once.
                if (c.opcode == audioMasterAutomate) {
                    // Compared exactly, without a tolerance, and before the next step can change
                    // the parameter again.
                    EXPECT_EQ(c.opt, plugin.effect()->getParameter(plugin.effect(), c.index));
                }
            }
        }
        EXPECT_EQ(seen, g.calls);
        plugin.dispatch(effEditClose);
    }
}

// The drag has begun its edit and sent a value by the time the editor closes, so the end-edit is
// the one call still owed to the host.
TEST_P(Edits, ClosingTheEditorInTheMiddleOfADragEndsTheEdit)
{
    Instance plugin(GetParam().path);
    EditorWindow window;
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window.handle()), 1);
    window.send(Message::Move, kx, ky);
    window.send(Message::Press, kx, ky);
    window.send(Message::Move, kx, ky - 5);
    // Removes the begin and the value already recorded; what remains afterwards came from
    // effEditClose alone.
    plugin.clearCalls();
    plugin.dispatch(effEditClose);
    const std::vector<HostCall> calls = plugin.calls();
    // Counts calls of every opcode, so closing may tell the host nothing else. It also guards the
    // accesses to calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterEndEdit);
    EXPECT_EQ(calls[0].index, 1);
}

// Runs the suite once per binary and uses its label as the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Files, Edits, ::testing::ValuesIn(pluginFiles()),
                         [](const ::testing::TestParamInfo<PluginFile>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace abuse
