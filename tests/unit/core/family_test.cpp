// Options that take an object recognise it before they follow it: every option of every
// class, handed things of every other kind, keeps running safely (ASan and UBSan watch the
// sweep), and the object options keep their setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv/core/classes.h"
#include "qv/core/command.h"
#include "qv/core/family.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/soundpipe.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/pal.h"
#include "qv/gfx/win/win.h"

namespace {

void callback(void*) {}

// One thing of each kind a command can hand an option, made in a pipe of its own.
class WrongKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QV_command("QV_Soundpipe -bl 64", &pipe), QV_OK);
        ASSERT_EQ(QV_command("QV_Buffer -l -1", &buffer), QV_OK);
        ASSERT_EQ(QV_command("QV_Effect_Zero -o %o", &effect, buffer), QV_OK);
    }

    void TearDown() override
    {
        QV_command("%o -e %", pipe);
        QV_command("%o -delete", effect);
        QV_command("%o -delete", buffer);
        QV_command("%o -delete", pipe);
    }

    // Hands the option each thing in turn, the number 5 and the word x included.
    void handEverything(void* object, const std::string& option, const std::vector<void*>& things)
    {
        const std::string withObject = "%o -" + option + " %o";
        for (void* thing : things) QV_command(withObject.c_str(), object, thing);
        QV_command(("%o -" + option + " 5").c_str(), object);
        QV_command(("%o -" + option + " x").c_str(), object);
    }

    void* query(void* object, const std::string& option)
    {
        void* answer = nullptr;
        QV_command(("%o -" + option).c_str(), object, &answer);
        return answer;
    }

    QV_Soundpipe* pipe = nullptr;
    QV_Buffer* buffer = nullptr;
    QV_Object* effect = nullptr;
    QV_Win window{64, 64};
    QV_Wid_Pal_Line line;
    QV_value variable;
};

TEST_F(WrongKinds, ObjectOptionsKeepWhatTheyHadAndRefuseEverythingElse)
{
    struct Case {
        const char* create;
        const char* option;
        enum { BUFFER, WINDOW, LINE, FOREIGN } takes;
    };
    const Case cases[] = {
        {"QV_Effect_Copy", "i", Case::BUFFER},
        {"QV_Effect_Oper", "i2", Case::BUFFER},
        {"QV_Fourier_Transform", "i", Case::BUFFER},
        {"QV_Fourier_Noisegate", "s", Case::BUFFER},
        {"QV_Fourier_Noisegate", "o1", Case::BUFFER},
        {"QV_Fourier_Noisegate", "o2", Case::BUFFER},
        {"QV_Wid_Pic", "win", Case::WINDOW},
        {"QV_Wid_Pal", "win", Case::WINDOW},
        {"QV_Wid_Pal", "ln", Case::LINE},
        {"QV_Wid_Butt", "com", Case::FOREIGN},
        {"QV_Wid_Butt", "var", Case::FOREIGN},
        {"QV_Wid_Knob", "com", Case::FOREIGN},
        {"QV_Wid_Knob", "var", Case::FOREIGN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.create) + " -" + c.option);
        QV_Object* object = nullptr;
        ASSERT_EQ(QV_command(c.create, &object), QV_OK);
        void* right = c.takes == Case::BUFFER ? static_cast<void*>(buffer)
                      : c.takes == Case::WINDOW ? static_cast<void*>(&window)
                      : c.takes == Case::LINE   ? static_cast<void*>(&line)
                      : std::string(c.option) == "com" ? reinterpret_cast<void*>(&callback)
                                                         : static_cast<void*>(&variable);
        ASSERT_EQ(QV_command(("%o -" + std::string(c.option) + " %o").c_str(), object, right), QV_OK);
        ASSERT_EQ(query(object, c.option), right);

        std::vector<void*> wrong = {pipe, effect, object, &window, &line, buffer};
        wrong.erase(std::remove(wrong.begin(), wrong.end(), right), wrong.end());
        handEverything(object, c.option, wrong);
        EXPECT_EQ(query(object, c.option), right);

        // 0 is none, for every kind.
        QV_command(("%o -" + std::string(c.option) + " 0").c_str(), object);
        EXPECT_EQ(query(object, c.option), nullptr);
        QV_command("%o -delete", object);
    }
}

TEST_F(WrongKinds, EveryOptionOfEveryClassSurvivesThingsOfEveryKind)
{
    // The noise gate's -i needs a power of two: a buffer it would take.
    QV_Buffer* spectrum = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l 128", &spectrum), QV_OK);
    // The framework's own things only: a pointer of no family is taken for a function or a
    // value as it comes.
    const std::vector<void*> things = {pipe, buffer, spectrum, effect, &window, &line};
    std::vector<QV_Object*> made;
    for (const QV_class* c = QV; c->name; ++c) {
        if (!c->options || !c->options[0].factory || std::string(c->name) == "QV_Soundpipe") continue;
        QV_Object* object = nullptr;
        ASSERT_EQ(QV_command(c->name, &object), QV_OK) << c->name;
        made.push_back(object);
        for (const QV_option* table = c->options; table;) {
            const QV_option* entry = table + 1;
            for (; entry->name; ++entry) {
                const std::string option = entry->name;
                // Geometry takes the word of whatever it is given: an address is a size of
                // gigapixels, slow to draw and no fault.
                if (option == "delete" || option == "b" || option == "e" || option == "l" || option == "t" ||
                    option == "w" || option == "h")
                    continue;
                SCOPED_TRACE(std::string(c->name) + " -" + option);
                handEverything(object, option, things);
            }
            table = entry->base;
        }
    }
    // Whatever each option kept, a run follows only what it recognised.
    for (int block = 0; block < 3; ++block) pipe->process();
    for (auto i = made.rbegin(); i != made.rend(); ++i) QV_command("%o -delete", *i);
    QV_command("%o -delete", spectrum);
}

TEST(Family, RecognisesOnlyLiveMembersOfTheAskedClass)
{
    QV_Buffer* buffer = nullptr;
    ASSERT_EQ(QV_command("QV_Buffer -l 4", &buffer), QV_OK);
    EXPECT_EQ(QV_Family<QV_Object>::at<QV_Buffer>(buffer), buffer);
    EXPECT_EQ(QV_Family<QV_Object>::at<QV_Soundpipe>(buffer), nullptr);
    int notAnObject = 0;
    EXPECT_EQ(QV_Family<QV_Object>::at(&notAnObject), nullptr);
    QV_command("%o -delete", buffer);
    EXPECT_EQ(QV_Family<QV_Object>::at(buffer), nullptr);
    EXPECT_FALSE(QV_Buffer::alive(buffer));
}

}  // namespace
