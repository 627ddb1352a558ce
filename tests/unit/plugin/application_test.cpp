// The application: its graph, its editor layout, its parameters and their application.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "plugin/application.h"
#include "qv/dsp/filters.h"
#include "qv/dsp/soundpipe.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"
#include "qv/gfx/wid/text.h"

namespace {

// Builds a new application for each test and checks that a parameter edit reaches both the
// editor's widgets and the filters of the sound graph. An edit writes the parameter's value, calls
// its changed(), and then takeSettings() carries it over to the filters, as at the start of a
// block. The accessors cast entries of the widgets and objects tables without a check, so they
// need build() to have run and the slots to hold those types. The last test stands outside the
// fixture because it calls destroy() itself.
class ApplicationTest : public ::testing::Test {
protected:
    QV_Application app;

    void SetUp() override { app.build(); }
    void TearDown() override { app.destroy(); }

    QV_Wid_Knob* knob() { return static_cast<QV_Wid_Knob*>(app.widgets[QV_Application::KNOB]); }
    QV_Wid_Butt* button()
    {
        return static_cast<QV_Wid_Butt*>(app.widgets[QV_Application::ONOFF_BUTTON]);
    }
    QV_Wid_Text* valueText()
    {
        return static_cast<QV_Wid_Text*>(app.widgets[QV_Application::VALUE_TEXT]);
    }
    QV_Effect_Hipass* hipass()
    {
        return static_cast<QV_Effect_Hipass*>(app.objects[QV_Application::HIPASS]);
    }
    QV_Effect_Bapass* bapass()
    {
        return static_cast<QV_Effect_Bapass*>(app.objects[QV_Application::BAPASS]);
    }
    // An edit on the editor's thread, then the start of the next block.
    void setFrequency(float v)
    {
        // The value is stored directly, with no clamping here, so tests can put NaN or infinity
        // into it; changed() then has to be called by hand.
        app.frequency.value.f = v;
        app.frequency.changed(&app);
        app.takeSettings();
    }
    void setState(int32_t on)
    {
        // The switch lives in the integer member of the value, while the frequency uses the float
        // member; writing the wrong one would store a different bit pattern.
        app.state.value.i = on;
        app.state.changed(&app);
        app.takeSettings();
    }
};

TEST_F(ApplicationTest, BuildLeavesTheFilterOnAtTheDefaultCutoff)
{
    EXPECT_EQ(app.width, 210);
    EXPECT_EQ(app.height, 236);
    EXPECT_EQ(app.blockLength, 512);
    EXPECT_EQ(app.state.kind, QV_KIND_BOOL);
    EXPECT_EQ(app.state.value.i, 1);
    EXPECT_STREQ(app.state.name, "State");
    EXPECT_EQ(app.frequency.kind, QV_KIND_REAL);
    EXPECT_FLOAT_EQ(app.frequency.value.f, 1500.0f);
    EXPECT_STREQ(app.frequency.name, "Frequency");
    EXPECT_EQ(app.frequency.widget, app.widgets[QV_Application::KNOB]);

    EXPECT_FLOAT_EQ(bapass()->frequency, 239.47897f);
    // The high-pass takes whole hertz, so 239.479 becomes 239, while the band-pass keeps the
    // fraction.
    EXPECT_EQ(hipass()->frequency, 239);
    EXPECT_TRUE(hipass()->onRequest);
    EXPECT_TRUE(bapass()->onRequest);
    EXPECT_TRUE(button()->value);
    // The travel is (1500 - 20) / 9980 = 0.1483, and 0.1483 * 264 steps = 39.15, which gives frame
    // 39.
    EXPECT_EQ(knob()->frame, 39);  // the frame of 1500 on the 265-frame knob
    EXPECT_STREQ(app.readout, "239 Hz");
    EXPECT_EQ(valueText()->text, app.readout);
    for (int slot : {QV_Application::CUTOFF_LABEL, QV_Application::KNOB, QV_Application::VALUE_TEXT})
        EXPECT_EQ(app.widgets[slot]->enabled, 1) << slot;
}

TEST_F(ApplicationTest, GraphRunsCopyHighPassBandPassCopy)
{
    QV_Soundpipe* pipe = app.pipe();
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->blockLength, 512);
    // Building must not leave a pipe set as the current one.
    EXPECT_EQ(QV_Soundpipe::current, nullptr);
    const int order[] = {QV_Application::INPUT_COPY, QV_Application::HIPASS, QV_Application::BAPASS,
                         QV_Application::OUTPUT_COPY};
    int position = 0;
    // The items are compared by address, so each must be the very object in the application's
    // table. The count after the loop catches a chain that is too short.
    for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
        EXPECT_EQ(i->data, app.objects[order[position++]]);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(pipe->buffers.count, 3);
    EXPECT_STREQ(app.buffer(QV_Application::BUF_I)->name, "buf_i");
    EXPECT_STREQ(app.buffer(QV_Application::LPF_BUFFER)->name, "lpf_buffer");
    EXPECT_STREQ(app.buffer(QV_Application::BUF_O)->name, "buf_o");
    EXPECT_EQ(app.buffer(QV_Application::BUF_I)->capacity, 512);
    EXPECT_EQ(bapass()->mode, QV_MODE_SUB);
    EXPECT_FLOAT_EQ(bapass()->q, 0.618f);
    EXPECT_EQ(app.objects[QV_Application::SPARE_1], nullptr);
    EXPECT_EQ(app.objects[QV_Application::SPARE_2], nullptr);
}

struct Geometry {
    int slot;
    int left, top, width, height;
};

TEST_F(ApplicationTest, WidgetsHaveTheirLayoutGeometry)
{
    // The outer frame pieces add up to the editor: 10 + 190 + 10 = 210 across and 10 + 216 + 10 =
    // 236 down, so a new size means changing several rows together. CONTROL_MM reaches 4 pixels
    // into its edge pieces on each side: it starts at 16 where the left edge ends at 20, and ends
    // at 194 where the right edge starts at 190.
    const Geometry table[] = {
        {QV_Application::BACKGROUND, 0, 0, 210, 236},   {QV_Application::FRAME_LT, 0, 0, 10, 10},
        {QV_Application::FRAME_MT, 10, 0, 190, 10},     {QV_Application::FRAME_RT, 200, 0, 10, 10},
        {QV_Application::FRAME_LM, 0, 10, 10, 216},     {QV_Application::FRAME_RM, 200, 10, 10, 216},
        {QV_Application::FRAME_LB, 0, 226, 10, 10},     {QV_Application::FRAME_MB, 10, 226, 190, 10},
        {QV_Application::FRAME_RB, 200, 226, 10, 10},   {QV_Application::TITLE, 10, 35, 190, 20},
        {QV_Application::CONTROL_LT, 10, 56, 10, 10},   {QV_Application::CONTROL_MT, 20, 56, 170, 10},
        {QV_Application::CONTROL_RT, 190, 56, 10, 10},  {QV_Application::CONTROL_LM, 10, 66, 10, 150},
        {QV_Application::CONTROL_MM, 16, 62, 178, 158}, {QV_Application::CONTROL_RM, 190, 66, 10, 150},
        {QV_Application::CONTROL_LB, 10, 216, 10, 10},  {QV_Application::CONTROL_MB, 20, 216, 170, 10},
        {QV_Application::CONTROL_RB, 190, 216, 10, 10}, {QV_Application::ONOFF_BUTTON, 21, 67, 40, 24},
        {QV_Application::FILTER_LABEL, 62, 70, 80, 16}, {QV_Application::CUTOFF_LABEL, 55, 104, 96, 18},
        {QV_Application::KNOB, 71, 126, 64, 64},        {QV_Application::VALUE_TEXT, 71, 194, 64, 18},
    };
    for (const Geometry& g : table) {
        const QV_Wid* w = app.widgets[g.slot];
        ASSERT_NE(w, nullptr) << g.slot;
        EXPECT_EQ(w->left, g.left) << g.slot;
        EXPECT_EQ(w->top, g.top) << g.slot;
        EXPECT_EQ(w->width, g.width) << g.slot;
        EXPECT_EQ(w->height, g.height) << g.slot;
    }
    // Only the banner's position is checked. With the 24 rows above it makes up the 25 widgets
    // counted in the destroy test.
    const QV_Wid* banner = app.widgets[QV_Application::BANNER];
    EXPECT_EQ(banner->left, 25);
    EXPECT_EQ(banner->top, 8);
    EXPECT_EQ(app.widgets[QV_Application::LOAD_BUTTON], nullptr);
    EXPECT_EQ(app.widgets[QV_Application::SAVE_BUTTON], nullptr);
    // The casts bring both sides to the same base pointer type. These links let a press on the
    // button change the application's state.
    EXPECT_EQ(button()->variable, static_cast<QV_value*>(&app.state));
    EXPECT_EQ(button()->data, &app);
    EXPECT_EQ(knob()->variable, static_cast<QV_value*>(&app.frequency));
    EXPECT_EQ(knob()->data, &app);
    EXPECT_FLOAT_EQ(knob()->minimum, 20.0f);
    EXPECT_FLOAT_EQ(knob()->maximum, 10000.0f);
}

struct Cutoff {
    float knob;
    float hertz;
    const char* readout;
};

TEST_F(ApplicationTest, CutoffGrowsWithTheSquareOfTheKnobTravel)
{
    // The cutoff is 20 + 9980 * t * t, where t is the travel from 0 to 1. A knob at 5010 has t =
    // 0.5, which gives 20 + 2495 = 2515 Hz; 1500 has t = 0.1483, which gives 239.48 Hz.
    const Cutoff table[] = {
        {20.0f, 20.0f, "20 Hz"},
        {10000.0f, 10000.0f, "10000 Hz"},
        {5010.0f, 2515.0f, "2515 Hz"},
        {1500.0f, 239.47897f, "239 Hz"},
    };
    for (const Cutoff& c : table) {
        setFrequency(c.knob);
        EXPECT_FLOAT_EQ(bapass()->frequency, c.hertz) << c.knob;
        // The cast drops the fraction rather than rounding, as the high-pass setting must.
        EXPECT_EQ(hipass()->frequency, static_cast<int32_t>(c.hertz)) << c.knob;
        EXPECT_STREQ(app.readout, c.readout) << c.knob;
        // What setValue returns for the raw parameter value must agree with the value of the frame
        // on show.
        EXPECT_FLOAT_EQ(knob()->valueOf(knob()->frame), knob()->setValue(c.knob)) << c.knob;
    }
}

TEST_F(ApplicationTest, UnusableKnobValuesGiveACutoffInsideTheRange)
{
    // NaN compares false with everything, so ordinary range checks alone would let it through; it
    // must end at the lower limit.
    const Cutoff table[] = {
        {std::numeric_limits<float>::quiet_NaN(), 20.0f, "20 Hz"},
        {std::numeric_limits<float>::infinity(), 10000.0f, "10000 Hz"},
        {-std::numeric_limits<float>::infinity(), 20.0f, "20 Hz"},
        {1e30f, 10000.0f, "10000 Hz"},
        {-1e30f, 20.0f, "20 Hz"},
    };
    for (const Cutoff& c : table) {
        setFrequency(c.knob);
        EXPECT_FLOAT_EQ(bapass()->frequency, c.hertz) << c.knob;
        EXPECT_STREQ(app.readout, c.readout) << c.knob;
        // The frame has to be an existing one even for NaN. The stored value is then compared byte
        // by byte, because NaN is not equal to itself.
        EXPECT_GE(knob()->frame, 0);
        EXPECT_LT(knob()->frame, knob()->picture.frameCount);
        // The stored value is kept as it was.
        EXPECT_EQ(std::memcmp(&app.frequency.value.f, &c.knob, sizeof(float)), 0);
    }
}

TEST_F(ApplicationTest, StateOffDimsTheControlsAndStopsTheFilters)
{
    setState(0);
    EXPECT_FALSE(button()->value);
    for (int slot : {QV_Application::CUTOFF_LABEL, QV_Application::KNOB, QV_Application::VALUE_TEXT})
        EXPECT_EQ(app.widgets[slot]->enabled, 0) << slot;
    // The filter's own label stays enabled; dimming is for the cutoff label, the knob and the
    // value text.
    EXPECT_EQ(app.widgets[QV_Application::FILTER_LABEL]->enabled, 1);
    EXPECT_FALSE(hipass()->onRequest);
    EXPECT_FALSE(bapass()->onRequest);
    // The copy at the head of the chain keeps its request on while both filters are switched off.
    auto* copy = static_cast<QV_Effect*>(app.objects[QV_Application::INPUT_COPY]);
    EXPECT_TRUE(copy->onRequest);

    setState(1);
    EXPECT_TRUE(button()->value);
    EXPECT_TRUE(hipass()->onRequest);
    EXPECT_EQ(app.widgets[QV_Application::KNOB]->enabled, 1);
}

TEST_F(ApplicationTest, ButtonPressWhileOnSwitchesOffAndStaysTwoState)
{
    // Unlike setState(), a press does not call takeSettings(), so the parameter and the button
    // change at once while the filters keep their old setting.
    button()->mouseDown(5, 5);
    EXPECT_EQ(app.state.value.i, 0);
    EXPECT_EQ(app.state.kind, QV_KIND_BOOL);
    EXPECT_FALSE(button()->value);
    EXPECT_TRUE(hipass()->onRequest);  // until the next block starts
    app.takeSettings();
    EXPECT_FALSE(hipass()->onRequest);
    // This press must bring back exactly 1, with the kind still boolean, rather than counting on
    // to another value.
    button()->mouseDown(5, 5);
    EXPECT_EQ(app.state.value.i, 1);
    EXPECT_EQ(app.state.kind, QV_KIND_BOOL);
}

TEST_F(ApplicationTest, ParameterTextOperations)
{
    char text[32];
    app.state.nameText(text, sizeof text);
    EXPECT_STREQ(text, "State");
    app.state.valueText(text, sizeof text);
    EXPECT_STREQ(text, "On");
    app.state.labelText(text, sizeof text);
    EXPECT_STREQ(text, "On");
    // The text is the raw knob value with six decimals, not the 239 Hz cutoff that the readout
    // shows.
    app.frequency.valueText(text, sizeof text);
    EXPECT_STREQ(text, "1500.000000");
    app.frequency.labelText(text, sizeof text);
    EXPECT_STREQ(text, "Hz");
    // The size includes the terminating zero, so 5 leaves room for four characters.
    app.frequency.nameText(text, 5);
    EXPECT_STREQ(text, "Freq");
    EXPECT_STREQ(app.save.onText(), "Yes");
    EXPECT_STREQ(app.save.offText(), "No");
    EXPECT_EQ(app.save.kind, QV_KIND_EMPTY);
}

TEST_F(ApplicationTest, EachApplicationKeepsItsOwnReadout)
{
    // Both applications are alive at once and only one is edited. If they shared a text buffer,
    // the other would also read "2515 Hz".
    QV_Application other;
    other.build();
    setFrequency(5010.0f);
    EXPECT_STREQ(app.readout, "2515 Hz");
    EXPECT_STREQ(other.readout, "239 Hz");
    auto* otherText = static_cast<QV_Wid_Text*>(other.widgets[QV_Application::VALUE_TEXT]);
    EXPECT_EQ(otherText->text, other.readout);
    EXPECT_NE(valueText()->text, otherText->text);
    // TearDown destroys only the fixture's application, so this one has to be destroyed here.
    other.destroy();
}

TEST(ApplicationDestroy, DeletesEightObjectsAnd25WidgetsAndNamesTheEmptySlots)
{
    QV_Application app;
    app.build();
    int objects = 0;
    for (QV_Object* o : app.objects) objects += o != nullptr;
    int widgets = 0;
    for (QV_Wid* w : app.widgets) widgets += w != nullptr;
    EXPECT_EQ(objects, 8);
    EXPECT_EQ(widgets, 25);

    // Capture starts after build(), so only what destroy() prints is compared: one line for each
    // of the two empty widget slots, and nothing for empty object slots.
    testing::internal::CaptureStdout();
    EXPECT_EQ(app.destroy(), QV_OK);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "NULL WIDGET\nNULL WIDGET\n");
    // Slots are cleared as well as deleted, so no pointer to a freed object or widget stays in the
    // tables.
    for (QV_Object* o : app.objects) EXPECT_EQ(o, nullptr);
    for (QV_Wid* w : app.widgets) EXPECT_EQ(w, nullptr);
}

}  // namespace
