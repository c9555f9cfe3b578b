#pragma once

// The generation box as a plain QLineEdit shows each text a run gives it,
// in the viewer's font and colours: taken, under the same compositor, from
// the commits of a run of the plainest Qt program (bench/PlainWindow.h),
// whose box is a QLineEdit given "          N" with row N of its picture,
// every row committed.

#include "Compositor.h"
#include "Picture.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace xdriver {

class PlainBoxes {
public:
    static constexpr int FormText = -1; // the form's own text, "    Generation"

    // Runs the plain program once under the compositor, its window alone on
    // the screen, and ends it again.
    PlainBoxes(const Compositor& compositor, const std::string& plainProgram);

    // The generation whose text the box shows, FormText, or nullopt when
    // it is no picture of a plain QLineEdit's.
    std::optional<int> Generation(const ca3test::Picture& box) const;
    const ca3test::Picture& Of(int generation) const;

private:
    void Keep(int generation, const ca3test::Picture& box);

    std::vector<ca3test::Picture> FBoxes; // by generation + 1
    std::unordered_map<std::string, int> FGenerations;
};

// The pixels of a picture as a key.
std::string PixelsOf(const ca3test::Picture& picture);

} // namespace xdriver
