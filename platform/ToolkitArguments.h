#pragma once

#include <array>
#include <string>

// The command line the toolkit is given: the program's name alone. The
// program takes no arguments, and Qt would act on its own options (-platform,
// -stylesheet, -geometry, -style, ...) and read the files they name; what the
// environment sets for Qt (QT_QPA_PLATFORM, QT_SCALE_FACTOR) still applies.
// The name is kept because Qt derives the application's name (the error
// box's caption) and the window's X class from it.
//
// Qt keeps the count and the vector for the life of the application object,
// so this must outlive it.
class TToolkitArguments {
public:
    explicit TToolkitArguments(const char* program) : FProgram(program != nullptr ? program : "ca3") {}
    TToolkitArguments(const TToolkitArguments&) = delete;
    TToolkitArguments& operator=(const TToolkitArguments&) = delete;

    int& Count() { return FCount; }
    char** Values() { return FValues.data(); }

private:
    std::string FProgram;
    int FCount = 1;
    std::array<char*, 2> FValues{FProgram.data(), nullptr};
};
