// The drivers' one option parser: words, --name value pairs, flags, and
// values read strictly.

#include "Options.h"
#include "Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using xdriver::Options;

// Builds an argv as main would get it and parses it. The next call overwrites the static vectors,
// but an Options holds copies of its strings, so earlier results stay valid.
Options Parse(std::vector<std::string> arguments)
{
    static std::vector<std::string> kept; // argv outlives the parse
    kept = std::move(arguments);
    // Options starts reading at index 1, so a program name has to fill index 0.
    kept.insert(kept.begin(), "driver");
    static std::vector<char*> argv;
    argv.clear();
    // The pointers are taken after the insert, which can move the strings.
    for (std::string& argument : kept)
        argv.push_back(argument.data());
    return Options(static_cast<int>(argv.size()), argv.data());
}

TEST(OptionsTest, WordsPairsAndFlags)
{
    // "-1" must land as the value of --preset, and "extra" as a word although pairs came before
    // it.
    const Options options =
        Parse({"close-during-run", "--viewer", "/b/ca3", "--list", "--preset", "-1", "extra"});
    EXPECT_EQ(options.Words(), (std::vector<std::string>{"close-during-run", "extra"}));
    EXPECT_EQ(options.Text("viewer"), "/b/ca3");
    EXPECT_TRUE(options.Has("list"));
    EXPECT_EQ(options.Text("list"), "");
    EXPECT_EQ(options.Integer("preset"), -1);
    EXPECT_EQ(options.Text("missing", "fallback"), "fallback");
    EXPECT_THROW(options.Text("missing"), xdriver::Failure);
}

TEST(OptionsTest, EverythingAfterADoubleDashIsAWord)
{
    // Without the "--", --timeout would be taken as an option with the value 1.
    const Options options = Parse({"--screen", "800x600", "--", "sleep", "--timeout", "1"});
    EXPECT_EQ(options.Text("screen"), "800x600");
    EXPECT_EQ(options.Words(), (std::vector<std::string>{"sleep", "--timeout", "1"}));
    EXPECT_FALSE(options.Has("timeout"));
}

// A fraction of a second is kept, not cut off to a whole number.
TEST(OptionsTest, SecondsReadAsWritten)
{
    // None of these values is 60, the fallback, so a value that was ignored would show.
    const struct {
        const char* Text;
        double Seconds;
    } cases[] = {{"1.5", 1.5}, {"0.25", 0.25}, {"20", 20}, {"0", 0}};
    for (const auto& entry : cases)
        EXPECT_DOUBLE_EQ(Parse({"--timeout", entry.Text}).Seconds("timeout", 60), entry.Seconds)
            << entry.Text;
}

TEST(OptionsTest, MalformedValuesAreRefused)
{
    // A refused value must throw, not give way to the fallback of 60.
    for (const char* text : {"", "1.5s", "abc", "-1", "1,5"})
        EXPECT_THROW(Parse({"--timeout", text}).Seconds("timeout", 60), xdriver::Failure) << text;
    // "0x" has the prefix but no digits after it.
    for (const char* text : {"", "1.5", "12ab", "0x"})
        EXPECT_THROW(Parse({"--row", text}).Integer("row"), xdriver::Failure) << text;
    EXPECT_EQ(Parse({"--window-id", "0x1a00007"}).Integer("window-id"), 0x1a00007);
    EXPECT_EQ(Parse({}).Seconds("timeout", 60), 60);
}

} // namespace
