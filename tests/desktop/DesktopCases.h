#pragma once

// What the desktop driver's cases share, and the cases kept in files of
// their own.

#include "Options.h"
#include "Process.h"
#include "Viewer.h"
#include "XConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace desktop {

// The viewer of --viewer, with extra NAME=value variables and arguments;
// it does not wait for the picture area (on a small screen it does not fit).
std::unique_ptr<xdriver::Viewer> StartViewer(const xdriver::XConnection& x, const xdriver::Options& options,
                                             const xdriver::Environment& extra = {},
                                             const std::vector<std::string>& arguments = {});

// A key's value in the [Desktop Entry] group of a desktop entry; Failure
// when it has none.
std::string EntryValue(const std::string& entry, const std::string& key);

void StartupNotification(const xdriver::Options& options); // StartupNotification.cpp
void NoCommandLine(const xdriver::Options& options);       // CommandLine.cpp

} // namespace desktop
