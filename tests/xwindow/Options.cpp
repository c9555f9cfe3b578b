/*
 * Splits a command line into words and named values once, in the constructor, and converts a value
 * to a number, a time or a size when it is asked for. A malformed value thus goes unnoticed until
 * its getter is called. Missing or refused input is reported by throwing Failure, which RunDriver
 * turns into a failed run.
 */
#include "Options.h"

#include "Driver.h"

#include <charconv>
#include <cstdio>

namespace xdriver {

Options::Options(int argc, char** argv, const std::set<std::string>& flags)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            FWords.insert(FWords.end(), argv + i + 1, argv + argc);
            return;
        }
        if (argument.rfind("--", 0) != 0) {
            FWords.push_back(argument);
            continue;
        }
        const std::string name = argument.substr(2);
        // Whatever follows a name that is no flag is its value, even when it starts with dashes:
        // "--preset -1" stores "-1". A name given twice keeps its last value.
        if (flags.contains(name))
            FValues[name] = "";
        else if (i + 1 < argc)
            FValues[name] = argv[++i];
        else
            throw Failure("usage: " + argument + " takes a value");
    }
}

std::string Options::Word(std::size_t index, const std::string& what) const
{
    if (index >= FWords.size())
        throw Failure("usage: " + what + " is missing");
    return FWords[index];
}

std::string Options::Text(const std::string& name) const
{
    const auto found = FValues.find(name);
    if (found == FValues.end())
        throw Failure("usage: --" + name + " is missing");
    return found->second;
}

std::string Options::Text(const std::string& name, const std::string& fallback) const
{
    return Has(name) ? Text(name) : fallback;
}

long Options::Integer(const std::string& name) const
{
    return ToInteger("--" + name, Text(name));
}

long Options::Integer(const std::string& name, long fallback) const
{
    return Has(name) ? Integer(name) : fallback;
}

double Options::Seconds(const std::string& name, double fallback) const
{
    return Has(name) ? ToSeconds("--" + name, Text(name)) : fallback;
}

std::pair<int, int> Options::Size(const std::string& name, const std::string& fallback) const
{
    // The fallback is parsed like a given value: "1280x1024" gives {1280, 1024}, while "1280"
    // yields one number and is refused.
    const std::string text = Text(name, fallback);
    int width = 0, height = 0;
    if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2)
        throw Failure("--" + name + " takes WIDTHxHEIGHT, not " + text);
    return {width, height};
}

long Options::ToInteger(const std::string& what, const std::string& text)
{
    long value = 0;
    const bool hex = text.rfind("0x", 0) == 0;
    // from_chars takes no 0x prefix, so it is skipped here: "0x1a00007" is read as 1a00007 in base
    // 16, which is 27262983.
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // A number beyond the range of long sets error; "12ab" stops at the a, short of last.
    if (text.empty() || error != std::errc() || end != last)
        throw Failure(what + " takes a whole number, not \"" + text + "\"");
    return value;
}

double Options::ToSeconds(const std::string& what, const std::string& text)
{
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // "-1" parses and is refused for its sign; "1,5" stops at the comma, whatever the locale.
    if (text.empty() || error != std::errc() || end != last || value < 0)
        throw Failure(what + " takes a number of seconds, not \"" + text + "\"");
    return value;
}

} // namespace xdriver
