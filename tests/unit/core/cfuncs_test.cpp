/*
 * Checks the error messages, the error reporter and the resource lookup. Reports go to a
 * replaceable sink; the tests that expect one install a sink that appends each text to a shared
 * vector, then compare its contents and count. That vector outlives a single test, so the fixture
 * empties it first and puts the earlier sink back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report.h"
#include "platform/resource.h"
#include "qv/core/cfuncs.h"
#include "qv/core/value.h"

namespace {

std::vector<std::string> reports;
void keepReport(const char* text) { reports.emplace_back(text); }

// The sink is restored in the destructor, which also runs when a failed ASSERT leaves a test
// early, so later tests never report into this vector.
class Reports : public ::testing::Test {
protected:
    Reports()
    {
        reports.clear();
        previous = QV_set_report_sink(keepReport);
    }
    ~Reports() override { QV_set_report_sink(previous); }
    QV_report_sink previous;
};

TEST(Statuses, CarryTheirMessages)
{
    const std::pair<QV_status, const char*> table[] = {
        {QV_OK, "Operation OK"},
        {QV_ERROR_UNKNOWN, "Unknown error"},
        {QV_ERROR_FILE_CANNOT_OPEN, "Cannot open file"},
        {QV_ERROR_FILE_CANNOT_READ, "Cannot read file"},
        {QV_ERROR_FILE_CANNOT_CLOSE, "Cannot close file"},
        {QV_ERROR_MEMORY_CANNOT_ALLOCATE, "Cannot allocate memory"},
        {QV_ERROR_MEMORY_CANNOT_REALLOC, "Cannot re-allocate memory"},
        {QV_ERROR_MEMORY_CANNOT_FREE, "Cannot free memory"},
        {QV_ERROR_PARAM_REQUIRED, "Argument required"},
        {QV_ERROR_RESOURCE_CANNOT_LOAD, "Cannot load resource"},
        {QV_ERROR_RESOURCE_CANNOT_FIND, "Cannot find resource"},
        {QV_ERROR_RESOURCE_CANNOT_LOCK, "Cannot lock resource"},
        {QV_ERROR_AUDIO, "Audio operating error"},
        {QV_ERROR_AUDIO_CANNOT_OPEN, "Cannot open audio device"},
        {QV_ERROR_AUDIO_CANNOT_INPUT_STOP, "Cannot stop input audio device"},
        {QV_ERROR_AUDIO_CANNOT_INPUT_CLOSE, "Cannot close input audio device"},
        {QV_ERROR_AUDIO_CANNOT_OUTPUT_RESET, "Cannot reset output audio device"},
        {QV_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE, "Cannot close output audio device"},
        {QV_ERROR_COMMAND_NOT_FOUND, "Command not found"},
        {QV_ERROR_COMMAND_NOT_PARAM, "Param not found"},
        {QV_ERROR_COMMAND_NOT_SPACE, "Not enough space for command result"},
    };
    // The status itself is handed to a string comparison, so it has to be usable as a C string
    // holding its message.
    for (const auto& [status, text] : table) EXPECT_STREQ(status, text);
}

TEST_F(Reports, ReportNamesEveryFieldInOrder)
{
    // The message is the last argument but the first line of the report; the other fields follow
    // in argument order.
    EXPECT_EQ(QV_error_func("QV_cfuncs", 42, "menu_mode", "Jul  8 2012", "18:53:10", "Cannot open audio device"), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "Error: Cannot open audio device\nFile: QV_cfuncs\nLine: 42\nProc: menu_mode\n"
              "Date: Jul  8 2012\nTime: 18:53:10");
}

TEST_F(Reports, LongReportsAreCutToTheBuffer)
{
    const std::string huge(10000, 'm');
    QV_error_func("f", 1, "p", "d", "t", huge.c_str());
    ASSERT_EQ(reports.size(), 1u);
    // "Error: " and the 10000 letters overrun the buffer, so the text stops at 4095 characters,
    // leaving one for a terminator in 4096, and the lines from File onwards are lost.
    EXPECT_EQ(reports[0].size(), 4095u);
    EXPECT_EQ(reports[0].substr(0, 8), "Error: m");
}

TEST_F(Reports, MissingResourceReportsItsNameOnce)
{
    // Starts at 7 so that the 0 below proves a failed lookup writes the size.
    uint32_t size = 7;
    EXPECT_EQ(QV_resource("bgnd_missing_here", &size), nullptr);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(reports.size(), 1u);
    // Only the start is matched, up to the line number, so moving the reporting call within its
    // source does not break the test.
    EXPECT_EQ(reports[0].rfind("Error: bgnd_missing_here\nFile: QV_cfuncs\nLine: ", 0), 0u);
    EXPECT_NE(reports[0].find("\nProc: QV_resource\n"), std::string::npos);
}

TEST_F(Reports, ResourcesAreFoundWithoutRegardToCase)
{
    // Static because the lookup returns this very address, and the registration is not withdrawn
    // when the test ends.
    static const unsigned char bytes[] = {1, 2, 3};
    QV_add_resource("Probe_Block", bytes, sizeof bytes);
    uint32_t size = 0;
    EXPECT_EQ(QV_resource("PROBE_BLOCK", &size), bytes);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(QV_resource("probe_block"), bytes);
    EXPECT_TRUE(reports.empty());
}

TEST(Initall, DoesNothingAnyNumberOfTimes)
{
    QV_initall();
    QV_initall();
    EXPECT_EQ(QV_EMPTY.kind, 1);
}

}  // namespace
