/*
 * Reads a growing file of commit records and replays them into one picture. Next asks Take for a
 * whole header, then for the whole record, and only then changes the header and picture that
 * callers see. Bytes of an unfinished record wait in FPending, so a later call goes on from there.
 */
#include "CommittedFrames.h"

#include "Driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xdriver {

namespace {

using commitrecord::THeader;

// A recorded pixel, 0x00RRGGBB, as the platform writes colours: 0x00BBGGRR.
TColor ToTColor(std::uint32_t pixel)
{
    // Swaps the outer bytes: 0x00112233 becomes 0x00332211.
    return ((pixel & 0xFFU) << 16) | (pixel & 0xFF00U) | ((pixel >> 16) & 0xFFU);
}

} // namespace

CommittedFrames::CommittedFrames(const std::string& file) : FFile(file)
{
    FDescriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (FDescriptor < 0)
        throw Failure("cannot read the commits recorded in " + file + ": " + std::strerror(errno));
}

CommittedFrames::~CommittedFrames()
{
    close(FDescriptor);
}

bool CommittedFrames::Take(std::size_t size)
{
    char buffer[1 << 16];
    while (FPending.size() < size) {
        const ssize_t got = read(FDescriptor, buffer, sizeof buffer);
        // End of file and a read error look alike here: false, with what was read so far kept.
        if (got <= 0)
            return false;
        FPending.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool CommittedFrames::Next()
{
    if (!Take(sizeof(THeader)))
        return false;
    THeader header{};
    std::memcpy(&header, FPending.data(), sizeof header);
    if (header.Magic != commitrecord::Magic)
        throw Failure(FFile + " is no record of commits, or it is damaged");
    // Each row is its number followed by its pixels, 4 bytes apiece: 16 bytes for an area 3 wide.
    const std::size_t rowSize = (1 + static_cast<std::size_t>(header.AreaWidth)) * sizeof(std::uint32_t);
    const std::size_t size = sizeof header + header.Rows * rowSize;
    // The header is still in FPending, so the next call parses it again.
    if (!Take(size))
        return false;
    FHeader = header;
    const bool read = (header.Flags & commitrecord::Unreadable) == 0 &&
                      (header.Flags & (commitrecord::NewBuffer | commitrecord::AtStart)) != 0;
    // Otherwise the rows are skipped and the picture stays as the earlier commits left it.
    if (read) {
        FShown = true;
        if (FArea.Width != header.AreaWidth || FArea.Height != header.AreaHeight)
            FArea = ca3test::FilledPicture(header.AreaWidth, header.AreaHeight, 0);
        const char* rows = FPending.data() + sizeof header;
        for (std::uint32_t i = 0; i < header.Rows; ++i, rows += rowSize) {
            std::uint32_t y = 0;
            std::memcpy(&y, rows, sizeof y);
            // Compared unsigned, before the cast to int, so a huge number cannot pass as negative.
            if (y >= static_cast<std::uint32_t>(FArea.Height))
                throw Failure(FFile + ": a row outside the recorded area");
            for (int x = 0; x < FArea.Width; ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, rows + sizeof(std::uint32_t) * (1 + static_cast<std::size_t>(x)),
                            sizeof pixel);
                FArea.Set(x, static_cast<int>(y), ToTColor(pixel));
            }
        }
    }
    FPending.erase(0, size);
    return true;
}

} // namespace xdriver
