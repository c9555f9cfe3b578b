#pragma once

// The commits of a window as the compositor probe records them
// (Compositor::Record, inside/CommitRecord.h), read back one by one while
// the probe goes on writing: after each, the recorded area as that commit
// left it on the screen.

#include "CommitRecord.h"
#include "Picture.h"

#include <string>

namespace xdriver {

class CommittedFrames {
public:
    explicit CommittedFrames(const std::string& file);
    ~CommittedFrames();
    CommittedFrames(const CommittedFrames&) = delete;
    CommittedFrames& operator=(const CommittedFrames&) = delete;

    // Takes the next record the probe has written in full; false when
    // there is none yet. Throws Failure when the file is not a record.
    bool Next();

    // The record taken last.
    const commitrecord::THeader& Header() const { return FHeader; }
    bool IsCommit() const { return (FHeader.Flags & commitrecord::AtStart) == 0; }
    bool DamageMeetsArea() const { return (FHeader.Flags & commitrecord::DamageMeetsArea) != 0; }
    // Whether any record so far showed a buffer the probe could read.
    bool Shown() const { return FShown; }
    // The recorded area as the commits so far left it, its top left corner
    // at (Header().AreaX, Header().AreaY) of the window's surface.
    const ca3test::Picture& Area() const { return FArea; }

private:
    bool Take(std::size_t size);

    std::string FFile;
    int FDescriptor = -1;
    std::string FPending;
    commitrecord::THeader FHeader{};
    ca3test::Picture FArea;
    bool FShown = false;
};

} // namespace xdriver
