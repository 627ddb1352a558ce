// Preset files: layout, round trip, every failure message, odd stored values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/headless/dialog.h"
#include "plugin/application.h"
#include "plugin/preset.h"
#include "qv/dsp/filters.h"
#include "qv/gfx/wid/base.h"
#include "qv/gfx/win/win.h"

namespace {

std::string chosenName;
std::vector<std::string> shownMessages;
int dialogs = 0;

const char* chooseName(const QV_File_Description&, bool)
{
    ++dialogs;
    return chosenName.empty() ? nullptr : chosenName.c_str();
}

void recordMessage(const char* message)
{
    shownMessages.push_back(message);
}

std::string scratch(const char* name)
{
    return std::string(QV_TEST_BINARY_DIR) + "/" + name;
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<unsigned char> presetBytes(int32_t state, float knob)
{
    std::vector<unsigned char> bytes(QV_product_string, QV_product_string + sizeof QV_product_string);
    unsigned char word[4];
    std::memcpy(word, &state, 4);
    bytes.insert(bytes.end(), word, word + 4);
    std::memcpy(word, &knob, 4);
    bytes.insert(bytes.end(), word, word + 4);
    return bytes;
}

class PresetTest : public ::testing::Test {
protected:
    QV_Application app;

    void SetUp() override
    {
        QV_set_file_chooser(chooseName);
        QV_set_preset_error_sink(recordMessage);
        chosenName.clear();
        shownMessages.clear();
        dialogs = 0;
        app.build();
    }
    void TearDown() override
    {
        app.destroy();
        QV_set_file_chooser(nullptr);
        QV_set_preset_error_sink(nullptr);
    }

    void load(const std::string& path)
    {
        chosenName = path;
        app.load.changed(&app);
    }
    void save(const std::string& path)
    {
        chosenName = path;
        app.save.changed(&app);
    }
    float cutoff() const
    {
        return static_cast<QV_Effect_Bapass*>(app.objects[QV_Application::BAPASS])->frequency;
    }
};

TEST_F(PresetTest, HeaderIsTheProductStringWithItsZero)
{
    EXPECT_EQ(QV_preset_header_length, std::strlen(QV_maker_address) + 1 + 32 + 1);
    EXPECT_EQ(QV_preset_file_length, QV_preset_header_length + 8);
}

TEST_F(PresetTest, SavedFileHoldsTheHeaderThenStateAndKnobLittleEndian)
{
    const std::string path = scratch("saved.vorn");
    std::remove(path.c_str());
    save(path);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(shownMessages.empty());
    const std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), QV_preset_file_length);
    EXPECT_EQ(std::memcmp(bytes.data(), QV_product_string, QV_preset_header_length), 0);
    const unsigned char values[8] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBB, 0x44};
    EXPECT_EQ(std::memcmp(bytes.data() + QV_preset_header_length, values, 8), 0);
}

TEST_F(PresetTest, LoadAppliesTheStoredValues)
{
    const std::string path = scratch("off-5010.vorn");
    writeBytes(path, presetBytes(0, 5010.0f));
    load(path);
    EXPECT_TRUE(shownMessages.empty());
    EXPECT_EQ(app.state.value.i, 0);
    EXPECT_EQ(app.state.kind, QV_KIND_BOOL);
    EXPECT_FLOAT_EQ(app.frequency.value.f, 5010.0f);
    EXPECT_FLOAT_EQ(cutoff(), 2515.0f);
    EXPECT_STREQ(app.readout, "2515 Hz");
    EXPECT_EQ(app.widgets[QV_Application::KNOB]->enabled, 0);

    save(scratch("round-trip.vorn"));
    EXPECT_EQ(readBytes(scratch("round-trip.vorn")), presetBytes(0, 5010.0f));
}

TEST_F(PresetTest, AnyStoredValueIsAcceptedAndTheCutoffStaysInRange)
{
    const std::string path = scratch("odd.vorn");
    struct {
        int32_t state;
        float knob;
        float cutoff;
    } table[] = {
        {7, std::numeric_limits<float>::quiet_NaN(), 20.0f},
        {-1, std::numeric_limits<float>::infinity(), 10000.0f},
        {1, -std::numeric_limits<float>::infinity(), 20.0f},
        {1, 3e38f, 10000.0f},
        {1, -123456.0f, 20.0f},
        {0, 19.0f, 20.0f},
    };
    for (const auto& t : table) {
        writeBytes(path, presetBytes(t.state, t.knob));
        load(path);
        EXPECT_TRUE(shownMessages.empty());
        EXPECT_EQ(app.state.value.i, t.state);
        EXPECT_EQ(std::memcmp(&app.frequency.value.f, &t.knob, 4), 0) << t.knob;
        EXPECT_FLOAT_EQ(cutoff(), t.cutoff) << t.knob;
        EXPECT_EQ(app.widgets[QV_Application::KNOB]->enabled, t.state != 0);
    }
}

TEST_F(PresetTest, EveryLoadFailureShowsOneMessageAndChangesNothing)
{
    std::vector<unsigned char> good = presetBytes(0, 5010.0f);
    std::vector<unsigned char> shorter(good.begin(), good.end() - 1);
    std::vector<unsigned char> longer(good);
    longer.push_back(0);
    std::vector<unsigned char> foreign(good);
    std::memcpy(foreign.data(), "www.example.org", 15);
    std::vector<unsigned char> unterminated(good);
    unterminated[QV_preset_header_length - 1] = 'x';
    struct {
        const char* name;
        const std::vector<unsigned char>* bytes;
        const char* message;
    } table[] = {
        {"missing.vorn", nullptr, "Cannot open this file."},
        {"short.vorn", &shorter, "Bad content in preset file."},
        {"long.vorn", &longer, "Bad content in preset file."},
        {"empty.vorn", nullptr, "Bad content in preset file."},
        {"foreign.vorn", &foreign, "Wrong header in preset file."},
        {"unterminated.vorn", &unterminated, "Wrong header in preset file."},
    };
    for (const auto& t : table) {
        const std::string path = scratch(t.name);
        std::remove(path.c_str());
        if (t.bytes)
            writeBytes(path, *t.bytes);
        else if (std::string(t.name) == "empty.vorn")
            writeBytes(path, {});
        shownMessages.clear();
        load(path);
        ASSERT_EQ(shownMessages.size(), 1u) << t.name;
        EXPECT_EQ(shownMessages[0], t.message) << t.name;
        EXPECT_EQ(app.state.value.i, 1) << t.name;
        EXPECT_FLOAT_EQ(app.frequency.value.f, 1500.0f) << t.name;
    }
}

TEST_F(PresetTest, SaveFailuresShowTheirMessages)
{
    save(scratch("no-such-folder/preset.vorn"));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], "Cannot open preset file.");
    shownMessages.clear();
    // The device takes the bytes into the stream's buffer but not onto the disk.
    save("/dev/full");
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], "Cannot write params to preset file.");
}

TEST_F(PresetTest, CancellingEitherDialogShowsNothingAndChangesNothing)
{
    chosenName.clear();
    app.load.changed(&app);
    app.save.changed(&app);
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(shownMessages.empty());
    EXPECT_EQ(app.state.value.i, 1);
    EXPECT_FLOAT_EQ(app.frequency.value.f, 1500.0f);
}

TEST_F(PresetTest, TheEditorWindowForgetsTheButtonTheDialogSwallowed)
{
    QV_Win window(210, 236);
    app.attach(&window);
    window.captured = app.widgets[QV_Application::ONOFF_BUTTON];
    window.hover = app.widgets[QV_Application::KNOB];
    load(scratch("missing.vorn"));
    EXPECT_EQ(window.captured, nullptr);
    EXPECT_EQ(window.hover, nullptr);
    app.detach();
}

}  // namespace
