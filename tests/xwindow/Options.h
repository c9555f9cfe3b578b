#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace xdriver {

// A driver's command line: words, and --name value pairs among them, and
// the flags it names, which take no value; after a lone "--", everything is
// a word. Values are read strictly: a number that is not one
// whole number, or a time in seconds with anything after it, is refused.
class Options {
public:
    Options(int argc, char** argv, const std::set<std::string>& flags = {"list"});

    const std::vector<std::string>& Words() const { return FWords; }
    std::string Word(std::size_t index, const std::string& what) const;

    bool Has(const std::string& name) const { return FValues.contains(name); }
    std::string Text(const std::string& name) const;
    std::string Text(const std::string& name, const std::string& fallback) const;
    long Integer(const std::string& name) const;
    long Integer(const std::string& name, long fallback) const;
    double Seconds(const std::string& name, double fallback) const;
    // A size written WIDTHxHEIGHT, such as a screen's.
    std::pair<int, int> Size(const std::string& name, const std::string& fallback) const;

    static long ToInteger(const std::string& what, const std::string& text);
    static double ToSeconds(const std::string& what, const std::string& text);

private:
    std::vector<std::string> FWords;
    std::map<std::string, std::string> FValues;
};

} // namespace xdriver
