// Preset files: layout, round trip, every failure message, odd stored values.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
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

// The chooser and the message sink are plain functions without a context pointer, so they share
// these globals with the tests. SetUp resets them.
std::string chosenName;
std::vector<std::string> shownMessages;
int dialogs = 0;

// Stands in for the file dialog. An empty name plays the user cancelling, which is a null result;
// otherwise the pointer stays valid until chosenName changes.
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

// A missing file and an empty one both give no bytes. The character is held in an int so that a
// 0xFF byte is not taken for the end of the file.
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

// The assertion leaves only this helper, not the test that called it.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Builds a preset independently of the code that saves one: the product string with its final
// zero, which sizeof counts, then the four bytes of the state and the four of the knob as this
// machine stores them.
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

// An application with no effect record or window around it. Its load and save widgets are
// triggered by calling their changed handlers directly, and the dialogs are replaced by the
// functions above.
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
        // Removes the pointers to this file's functions so that they do not stay installed after
        // the test.
        QV_set_file_chooser(nullptr);
        QV_set_preset_error_sink(nullptr);
    }

    // A load from the editor, then the start of the next block.
    void load(const std::string& path)
    {
        chosenName = path;
        app.load.changed(&app);
        app.takeSettings();
    }
    void save(const std::string& path)
    {
        chosenName = path;
        app.save.changed(&app);
    }
    // Reads the filter's own frequency, the result of the knob's curve and limits, rather than the
    // stored knob value.
    float cutoff() const
    {
        return static_cast<QV_Effect_Bapass*>(app.objects[QV_Application::BAPASS])->frequency;
    }
};

TEST_F(PresetTest, HeaderIsTheProductStringWithItsZero)
{
    EXPECT_EQ(QV_preset_header_length, std::strlen(QV_maker_address) + 1 + 32 + 1);
    // The eight bytes are a four-byte state and a four-byte knob value.
    EXPECT_EQ(QV_preset_file_length, QV_preset_header_length + 8);
}

TEST_F(PresetTest, SavedFileHoldsTheHeaderThenStateAndKnobLittleEndian)
{
    const std::string path = scratch("saved.vorn");
    // A file from an earlier run must not pass for a fresh save.
    std::remove(path.c_str());
    save(path);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(shownMessages.empty());
    const std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), QV_preset_file_length);
    EXPECT_EQ(std::memcmp(bytes.data(), QV_product_string, QV_preset_header_length), 0);
    // State 1, then 0x44BB8000, which is the float 1500, each with its lowest byte first.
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
    // The knob at 5010 is half of its travel, (5010 - 20) / 9980 = 0.5, and the cutoff follows the
    // square: 20 + 9980 * 0.25 = 2515 Hz.
    EXPECT_FLOAT_EQ(cutoff(), 2515.0f);
    EXPECT_STREQ(app.readout, "2515 Hz");
    EXPECT_EQ(app.widgets[QV_Application::KNOB]->enabled, 0);

    save(scratch("round-trip.vorn"));
    // The file must hold the knob value 5010 again, not the cutoff of 2515 derived from it.
    EXPECT_EQ(readBytes(scratch("round-trip.vorn")), presetBytes(0, 5010.0f));
}

TEST_F(PresetTest, AnyStoredValueIsAcceptedAndTheCutoffStaysInRange)
{
    const std::string path = scratch("odd.vorn");
    // The limits must act before the travel is squared: -123456 is about -12.4 travels, whose
    // square would land far above 10000 instead of at 20. A NaN ends at the low limit.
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
        // The state is kept as stored, 7 or -1, and not reduced to 1; any value but zero counts as
        // on.
        EXPECT_EQ(app.state.value.i, t.state);
        // Compares the bytes because a NaN is not equal to itself.
        EXPECT_EQ(std::memcmp(&app.frequency.value.f, &t.knob, 4), 0) << t.knob;
        EXPECT_FLOAT_EQ(cutoff(), t.cutoff) << t.knob;
        EXPECT_EQ(app.widgets[QV_Application::KNOB]->enabled, t.state != 0);
    }
}

TEST_F(PresetTest, EveryLoadFailureShowsOneMessageAndChangesNothing)
{
    std::vector<unsigned char> good = presetBytes(0, 5010.0f);
    // One byte too few and one too many: the length must match exactly.
    std::vector<unsigned char> shorter(good.begin(), good.end() - 1);
    std::vector<unsigned char> longer(good);
    longer.push_back(0);
    std::vector<unsigned char> foreign(good);
    // Overwrites 15 bytes in place, so the length stays right and only the header check can refuse
    // the file.
    std::memcpy(foreign.data(), "www.example.org", 15);
    std::vector<unsigned char> unterminated(good);
    // Replaces only the header's last byte, which shows that the final zero is compared too.
    unterminated[QV_preset_header_length - 1] = 'x';
    // Null bytes mean that no content is prepared; the name then tells the missing file from the
    // empty one.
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
        // Clears what an earlier run left, without which the missing file might exist.
        std::remove(path.c_str());
        if (t.bytes)
            writeBytes(path, *t.bytes);
        else if (std::string(t.name) == "empty.vorn")
            writeBytes(path, {});
        shownMessages.clear();
        load(path);
        ASSERT_EQ(shownMessages.size(), 1u) << t.name;
        EXPECT_EQ(shownMessages[0], t.message) << t.name;
        // State 1 and knob 1500 are the starting values. The files hold 0 and 5010, so even a
        // partly applied load would show.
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
    // A preset is a regular file: a device is not overwritten.
    save("/dev/full");
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], "Cannot open preset file.");
}

// Names come in the order the system gives them, which is enough for comparing a folder of one
// file.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST_F(PresetTest, AFailedOverwriteLeavesTheOldPresetWholeAndSaysSo)
{
    const std::string folder = scratch("overwrite");
    // The result is not checked because the folder may remain from an earlier run.
    mkdir(folder.c_str(), 0777);
    const std::string path = folder + "/kept.vorn";
    const std::vector<unsigned char> old = presetBytes(0, 5010.0f);
    writeBytes(path, old);
    // The disk fills up (a file size limit) after the first bytes of the header.
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Stops the write before the first byte, inside the header, and three bytes into the state.
    for (rlim_t limit : {rlim_t{0}, rlim_t{10}, rlim_t{QV_preset_header_length + 3}}) {
        // Only the soft limit is lowered; the hard limit stays as it was, so the old value can be
        // restored.
        rlimit small = before;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        shownMessages.clear();
        save(path);
        // Restored before the assertions, since a failed one returns at once and would leave the
        // limit on the tests that follow.
        setrlimit(RLIMIT_FSIZE, &before);
        ASSERT_EQ(shownMessages.size(), 1u) << limit;
        EXPECT_NE(shownMessages[0].find("Cannot write"), std::string::npos) << shownMessages[0];
        // The old content must survive whole, which rules out truncating the file before the new
        // bytes are written.
        EXPECT_EQ(readBytes(path), old) << limit;
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"kept.vorn"}) << limit;
    }
    shownMessages.clear();
    save(path);
    EXPECT_TRUE(shownMessages.empty());
    // With the limit gone the same save replaces the old 0 and 5010 with the application's current
    // values.
    EXPECT_EQ(readBytes(path), presetBytes(1, 1500.0f));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"kept.vorn"});
}

TEST_F(PresetTest, LoadRefusesWhatIsNotARegularFileWithoutWaiting)
{
    const std::string fifo = scratch("preset.fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // A pipe, a folder and a device whose data never ends; each must be refused before any attempt
    // to read it through.
    for (const std::string& path : {fifo, scratch(""), std::string("/dev/zero")}) {
        shownMessages.clear();
        load(path);  // a FIFO without a writer would block a plain open for ever
        ASSERT_EQ(shownMessages.size(), 1u) << path;
        EXPECT_EQ(shownMessages[0], "Cannot open this file.") << path;
        EXPECT_EQ(app.state.value.i, 1);
    }
    std::remove(fifo.c_str());
}

TEST_F(PresetTest, CancellingEitherDialogShowsNothingAndChangesNothing)
{
    chosenName.clear();
    app.load.changed(&app);
    app.save.changed(&app);
    // Both handlers did ask for a name, so the unchanged values come from the cancelling and not
    // from a dialog that never opened.
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(shownMessages.empty());
    EXPECT_EQ(app.state.value.i, 1);
    EXPECT_FLOAT_EQ(app.frequency.value.f, 1500.0f);
}

TEST_F(PresetTest, TheEditorWindowForgetsTheButtonTheDialogSwallowed)
{
    QV_Win window(210, 236);
    app.attach(&window);
    // Sets up the state of a press whose release went to the dialog. A capture left behind would
    // keep tying the mouse to that button. The file is missing on purpose: the window must forget
    // even when the load fails.
    window.captured = app.widgets[QV_Application::ONOFF_BUTTON];
    window.hover = app.widgets[QV_Application::KNOB];
    load(scratch("missing.vorn"));
    EXPECT_EQ(window.captured, nullptr);
    EXPECT_EQ(window.hover, nullptr);
    // The window is a local variable, so the application has to let go of it before the test
    // returns.
    app.detach();
}

}  // namespace
