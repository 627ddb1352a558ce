/*
 * Exercises the command interpreter from text to effect: which handler runs, which argument it
 * gets, which out-pointer takes the answer and which status comes back. A probe object passed as
 * "%o" carries its own option table, and its handlers store what they are given and append a
 * letter to a shared log, so tests can check both values and call order. Refused commands are
 * checked for their status, and several also for their printed message or for state left
 * unchanged. The last tests create real buffers by class name and remove them through the
 * interpreter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/core/command.h"
#include "qv/core/options.h"

namespace {

// An object with one option of every kind, addressed through "%o".
struct Probe : QV_Object {
    int32_t n = 0;
    float r = 0;
    const char* w = nullptr;
    void* o = nullptr;
    int calls = 0;
    // Shared by all probes, so it keeps its letters from one test to the next until the fixture
    // clears it.
    static std::string log;

    // One handler serves both setting and querying: a given argument is stored first, and the
    // current value is returned either way. The handlers for r, w and o follow the same pattern.
    static QV_value m_n(Probe* self, QV_value a)
    {
        log += "n";
        if (a.given()) self->n = a.toInt();
        return QV_value::ofInt(self->n);
    }
    static QV_value m_r(Probe* self, QV_value a)
    {
        log += "r";
        if (a.given()) self->r = a.toReal();
        return QV_value::ofReal(self->r);
    }
    static QV_value m_w(Probe* self, QV_value a)
    {
        log += "w";
        if (a.given()) {
            self->w = a.value.s;
            // A handler sees its word terminated.
            EXPECT_EQ(std::strchr(self->w, ' '), nullptr);
        }
        return QV_value::ofText(self->w);
    }
    static QV_value m_o(Probe* self, QV_value a)
    {
        log += "o";
        if (a.given()) self->o = a.value.p;
        return QV_value::ofObject(self->o);
    }
    static QV_value m_quiet(Probe* self, QV_value)
    {
        log += "q";
        ++self->calls;
        // Returning the empty value tells the interpreter there is no answer, so a query of this
        // option uses up no out-pointer.
        return QV_EMPTY;
    }
};
std::string Probe::log;

// The table opens with the entry for a class that cannot be created by name and closes with a link
// to the base class's table, which holds delete.
const QV_option Probe_options[] = {
    QV_NO_FACTORY,
    QV_OPTION(Probe, n),
    QV_OPTION(Probe, r),
    QV_OPTION(Probe, w),
    QV_OPTION(Probe, o),
    QV_OPTION(Probe, quiet),
    QV_base_entry(QV_Object_options),
};

class Command : public ::testing::Test {
protected:
    Command()
    {
        // The probe is constructed directly and not by a factory, so its table has to be attached
        // by hand before "%o" can find any option.
        probe.options = Probe_options;
        Probe::log.clear();
    }
    Probe probe;
};

TEST_F(Command, ArgumentsFromTextAndPlaceholders)
{
    int marker = 0;
    // "-.5" starts with a dash like an option word but must be read as the number -0.5, the
    // argument of -r.
    EXPECT_EQ(QV_command("%o -n 7 -r -.5 -w hello -o %o", &probe, &marker), QV_OK);
    EXPECT_EQ(probe.n, 7);
    EXPECT_FLOAT_EQ(probe.r, -0.5f);
    EXPECT_STREQ(probe.w, "hello");
    EXPECT_EQ(probe.o, &marker);

    EXPECT_EQ(QV_command("%o -n %i -r %f -w %s", &probe, -3, 2.5, "given"), QV_OK);
    EXPECT_EQ(probe.n, -3);
    EXPECT_FLOAT_EQ(probe.r, 2.5f);
    EXPECT_STREQ(probe.w, "given");
    EXPECT_EQ(QV_command("%o -n 3.9", &probe), QV_OK);
    EXPECT_EQ(probe.n, 3) << "an integer option truncates a real";
}

TEST_F(Command, QueriesWriteThroughOutPointersInOrder)
{
    probe.n = 41;
    probe.r = 1.25f;
    probe.w = "word";
    int32_t n = 0;
    float r = 0;
    const char* w = nullptr;
    // Points at something on purpose: the null checked below can only come from the query's
    // answer.
    void* o = &n;
    EXPECT_EQ(QV_command("%o -n -r -w -o", &probe, &n, &r, &w, &o), QV_OK);
    EXPECT_EQ(Probe::log, "nrwo");
    EXPECT_EQ(n, 41);
    EXPECT_FLOAT_EQ(r, 1.25f);
    EXPECT_STREQ(w, "word");
    EXPECT_EQ(o, nullptr);
}

TEST_F(Command, NoneTokensAndSilentQueriesConsumeNoOutPointer)
{
    // The query of quiet reports nothing, so the next out-pointer serves -n.
    int32_t n = 0;
    probe.n = 5;
    // Only one out-pointer is passed for two queries. Had -quiet consumed it, n would stay 0.
    EXPECT_EQ(QV_command("%o -quiet -n", &probe, &n), QV_OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(probe.calls, 1);
    // "%" at the end: the query runs, nothing is written, nothing is consumed.
    EXPECT_EQ(QV_command("%o -n %", &probe), QV_OK);
    EXPECT_EQ(QV_command("%o -n %x", &probe), QV_OK);
    // The first command logs "qn" and the two with a none token log "n" each, which makes "qnnn":
    // the handler runs even though its answer is dropped.
    EXPECT_EQ(Probe::log, "qnnn");
}

TEST_F(Command, WordArgumentsOutliveTheCommandAndLeaveItUnchanged)
{
    static const char literal[] = "%o -w kept -n 1";  // read-only: an in-place write would fault
    EXPECT_EQ(QV_command(literal, &probe), QV_OK);
    EXPECT_STREQ(literal, "%o -w kept -n 1");
    std::string text = "%o -w transient";
    EXPECT_EQ(QV_command(text.c_str(), &probe), QV_OK);
    const char* kept = probe.w;
    // Overwrites the caller's text after the command has returned, so the stored word survives
    // only if it was copied.
    text.assign(text.size(), 'x');
    EXPECT_STREQ(kept, "transient");
    EXPECT_EQ(QV_command("%o -w transient", &probe), QV_OK);
    EXPECT_EQ(probe.w, kept) << "one copy per distinct word";
}

TEST_F(Command, UnknownOptionsReportTheirTextAfterEarlierOptionsApplied)
{
    ::testing::internal::CaptureStdout();
    // Options are applied from left to right and the first unknown one ends the command: n is
    // already 9, while -r 2 is never reached and r stays 0. The message quotes everything from the
    // unknown name to the end of the text.
    EXPECT_EQ(QV_command("%o -n 9 -zz 1 -r 2", &probe), QV_ERROR_COMMAND_NOT_PARAM);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "spcpp: %o -n 9 -zz 1 -r 2\nspcpp: param 'zz 1 -r 2' not found\n");
    EXPECT_EQ(probe.n, 9);
    EXPECT_FLOAT_EQ(probe.r, 0.0f);

    ::testing::internal::CaptureStdout();
    // "wx" begins with the known name w, but a name has to match as a whole word.
    EXPECT_EQ(QV_command("%o -wx", &probe), QV_ERROR_COMMAND_NOT_PARAM);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(Command, UnknownClassIsReported)
{
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_command("QV_Nothing -l 5"), QV_ERROR_COMMAND_NOT_FOUND);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "spcpp: command 'QV_Nothing -l 5' not found\n");
    ::testing::internal::CaptureStdout();
    // Class names must match in full too; one letter short of QV_Object is not found.
    EXPECT_EQ(QV_command("QV_Objec"), QV_ERROR_COMMAND_NOT_FOUND);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(Command, ANamedClassAppliesItsOwnOptionsToAGivenObject)
{
    // QV_Object's table has only delete: -n is not found through it.
    ::testing::internal::CaptureStdout();
    // The class named in the text chooses the table, even though the object's own table does have
    // -n.
    EXPECT_EQ(QV_command("QV_Object %o -n 1", &probe), QV_ERROR_COMMAND_NOT_PARAM);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe.n, 0);
}

struct Refusal {
    const char* command;
    QV_status status;
};

TEST_F(Command, MeaninglessShapesAreRefusedWithoutActing)
{
    const Refusal cases[] = {
        {"QV_Object", QV_ERROR_COMMAND_NOT_PARAM},           // class without factory
        {"QV_Object -delete", QV_ERROR_COMMAND_NOT_PARAM},
        {"%i -n 1", QV_ERROR_COMMAND_NOT_PARAM},             // placeholder other than an object
        {"%s", QV_ERROR_COMMAND_NOT_PARAM},
        {"%", QV_ERROR_COMMAND_NOT_PARAM},
        {"QV_Buffer 5 -l 1", QV_ERROR_COMMAND_NOT_PARAM},    // number in the object step
        {"QV_Buffer 1.5", QV_ERROR_COMMAND_NOT_PARAM},
        {"QV_Buffer % -l 1", QV_ERROR_COMMAND_NOT_PARAM},    // text after a none token
    };
    for (const Refusal& c : cases) {
        int dummy = 0;
        void* out = nullptr;
        ::testing::internal::CaptureStdout();
        // The variadic arguments must fit the placeholder, so the second character picks the call:
        // 'i' passes an int first, 's' a string. For a lone "%" that character is the terminator,
        // and for class names it is 'V', so both take the last call, where out comes first and
        // would receive a created object.
        const QV_status status = c.command[1] == 'i'   ? QV_command(c.command, 5, &out)
                                 : c.command[1] == 's' ? QV_command(c.command, "x", &out)
                                                       : QV_command(c.command, &out, &dummy);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(out, nullptr) << c.command << ": nothing is created";
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_command("%o", static_cast<void*>(nullptr)), QV_ERROR_COMMAND_NOT_PARAM);
    // After "-n 5" the interpreter expects another option word, and 7 is a number.
    EXPECT_EQ(QV_command("%o -n 5 7", &probe), QV_ERROR_COMMAND_NOT_PARAM) << "non-word option name";
    // A none token is accepted as the last thing in a command, as in "%o -n %", but not with more
    // text behind it; r staying 0 shows that -r 1 was not applied.
    EXPECT_EQ(QV_command("%o -n % -r 1", &probe), QV_ERROR_COMMAND_NOT_PARAM);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(probe.r, 0.0f);
}

TEST(CommandCreate, AClassNameAloneCreatesAndHandsOutTheObject)
{
    void* buffer = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer", &buffer), QV_OK);
    ASSERT_NE(buffer, nullptr);
    const QV_Object* object = static_cast<QV_Object*>(buffer);
    EXPECT_STREQ(object->command, "QV_Buffer");
    EXPECT_NE(object->options, nullptr);
    EXPECT_EQ(QV_command("%o -delete", buffer), QV_OK);
}

TEST(CommandCreate, TwoTrailingQueriesBothAnswer)
{
    void* buffer = nullptr;
    int32_t length = -5;
    // The new object takes the first out-pointer and the answer to -l the second. Starting length
    // at -5 shows that the 0 was really written.
    ASSERT_EQ(QV_command("QV_Buffer -l", &buffer, &length), QV_OK);
    EXPECT_EQ(length, 0) << "no pipe is current: no storage";
    ASSERT_EQ(QV_command("%o -t named", buffer), QV_OK);
    const char* name = nullptr;
    length = -5;
    // An option followed directly by another option word is a query, so -l and -t both answer, in
    // the order of their out-pointers.
    ASSERT_EQ(QV_command("%o -l -t", buffer, &length, &name), QV_OK);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(name, "named");
    EXPECT_EQ(QV_command("%o -delete", buffer), QV_OK);
}

TEST(CommandCreate, NothingMayFollowDelete)
{
    void* buffer = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer", &buffer), QV_OK);
    int32_t length = 0;
    ::testing::internal::CaptureStdout();
    // The same command without -l succeeds in the tests above, so it is the word after -delete
    // that gets it refused.
    EXPECT_EQ(QV_command("%o -delete -l", buffer, &length), QV_ERROR_COMMAND_NOT_PARAM);
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
