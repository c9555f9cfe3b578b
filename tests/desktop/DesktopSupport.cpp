/*
 * Launches the viewer with a case's extra variables and arguments, and looks up single keys in a
 * desktop entry file.
 */
#include "DesktopCases.h"

#include "Driver.h"

#include <fstream>

namespace desktop {

using namespace xdriver;

std::unique_ptr<Viewer> StartViewer(const XConnection& x, const Options& options, const Environment& extra,
                                    const std::vector<std::string>& arguments)
{
    ViewerSpec spec;
    spec.Program = options.Text("viewer");
    spec.Arguments = arguments;
    // Splits at the first '=', so a value may contain more of them.
    for (const std::string& entry : extra)
        SetVariable(spec.Variables, entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    spec.WaitForBlankPicture = false;
    return std::make_unique<Viewer>(x, spec);
}

std::string EntryValue(const std::string& entry, const std::string& key)
{
    std::ifstream in(entry);
    if (!in)
        throw Failure("cannot read the desktop entry " + entry);
    bool group = false;
    for (std::string line; std::getline(in, line);) {
        // Every '[' line switches the group on or off, so a key in another group is skipped; the
        // first match wins, and "Name[de]=" does not match "Name".
        if (line.rfind('[', 0) == 0)
            group = line == "[Desktop Entry]";
        else if (group && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    throw Failure(entry + " has no " + key);
}

} // namespace desktop
