// What desktop windows commit and the frames the compositor gives them,
// seen through the display's protocol logger, which is called for each
// request before the compositor handles it and for each event as it is
// sent. At a wl_surface.commit the surface's pending state is what the
// commit applies: the buffer it attaches, still the client's to leave alone
// until the compositor releases it, so its pixels are what the window shows
// from this commit on; the damage; and the frame callbacks asked for since
// the last commit, whose done events are then told as the window's.

#include "CommitRecord.h"
#include "Probe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace probe {

namespace {

using commitrecord::THeader;

// One window's recording. It is held through a unique_ptr, so its address stays put while it moves
// from Awaited to Recordings; the listener inside is linked into a wayland list by address.
struct TRecording {
    std::FILE* File = nullptr;
    int X = 0, Y = 0, Width = 0, Height = 0; // the area asked for
    // Counts from one, as a commit is added before its record is written; the record Record makes
    // at the start therefore has number 0.
    std::uint32_t Commits = 0;
    // The area as the last record left it, and its size then.
    std::vector<std::uint32_t> Shown;
    // No area has a size of -1, so the first readable buffer counts as resized and all its rows
    // are written.
    int ShownWidth = -1, ShownHeight = -1;
    wl_listener SurfaceDestroyed{};
};

// A frame callback that a window asked for and committed.
struct TFrameCallback {
    std::string Window; // "PID SURFACE"
    wl_listener Destroyed{};
};

wl_protocol_logger* Logger = nullptr;
std::map<weston_surface*, std::unique_ptr<TRecording>> Recordings;
// Recordings of clients whose first desktop window has not committed yet.
std::map<pid_t, std::unique_ptr<TRecording>> Awaited;
// Holds only callbacks seen in a desktop window's commit, each until its resource is destroyed, so
// an address used again never finds an old entry.
std::map<wl_resource*, std::unique_ptr<TFrameCallback>> FrameCallbacks;

std::string WindowName(weston_surface* surface)
{
    return std::to_string(ClientPid(surface)) + " " + std::to_string(wl_resource_get_id(surface->resource));
}

struct TRectangle {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The region's bounding box in surface coordinates, rounded outwards for coordinates from zero up.
// With divisor 2, a box from 3 to 7 gives 3 / 2 = 1 and (7 + 1) / 2 = 4, so a width of 3.
TRectangle Extents(pixman_region32_t* region, int divisor)
{
    if (!pixman_region32_not_empty(region))
        return {};
    const pixman_box32_t* box = pixman_region32_extents(region);
    const int x1 = box->x1 / divisor, y1 = box->y1 / divisor;
    const int x2 = (box->x2 + divisor - 1) / divisor, y2 = (box->y2 + divisor - 1) / divisor;
    return {x1, y1, x2 - x1, y2 - y1};
}

TRectangle Union(const TRectangle& a, const TRectangle& b)
{
    // An empty rectangle is left out, as its 0, 0 corner would otherwise stretch the result to the
    // origin.
    if (a.Width <= 0 || a.Height <= 0)
        return b;
    if (b.Width <= 0 || b.Height <= 0)
        return a;
    const int x1 = std::min(a.X, b.X), y1 = std::min(a.Y, b.Y);
    const int x2 = std::max(a.X + a.Width, b.X + b.Width), y2 = std::max(a.Y + a.Height, b.Y + b.Height);
    return {x1, y1, x2 - x1, y2 - y1};
}

// The area is in surface coordinates and is scaled up to the region's: at scale 2, an area at 10,
// 10 of 20 x 20 is tested as the box 20, 20 to 60, 60. A partial overlap counts.
bool Meets(pixman_region32_t* region, const TRectangle& area, int scale)
{
    if (area.Width <= 0 || area.Height <= 0)
        return false;
    pixman_box32_t box{area.X * scale, area.Y * scale, (area.X + area.Width) * scale,
                       (area.Y + area.Height) * scale};
    return pixman_region32_contains_rectangle(region, &box) != PIXMAN_REGION_OUT;
}

// Fills what every record has. Buffer size, area and row count stay zero unless WriteRecord finds
// pixels to read.
THeader NewHeader(const TRecording& recording, std::uint64_t microseconds, int scale, std::uint32_t flags,
                  const TRectangle& damage)
{
    THeader header{};
    header.Magic = commitrecord::Magic;
    header.Number = recording.Commits;
    header.Microseconds = microseconds;
    header.Scale = scale;
    header.Flags = flags;
    header.DamageX = damage.X;
    header.DamageY = damage.Y;
    header.DamageWidth = damage.Width;
    header.DamageHeight = damage.Height;
    return header;
}

// Writes a record of a buffer that the window shows from now on: the rows
// of the recorded area that changed, or none when the buffer cannot be read.
void WriteRecord(TRecording& recording, weston_buffer* buffer, int scale, std::uint32_t flags,
                 const TRectangle& damage, std::uint64_t microseconds)
{
    THeader header = NewHeader(recording, microseconds, scale, flags, damage);
    // Null for a buffer that is not shared memory. Both formats accepted below have four bytes a
    // pixel, which the reading as 32-bit words relies on.
    wl_shm_buffer* shm = buffer != nullptr ? wl_shm_buffer_get(buffer->resource) : nullptr;
    const bool readable = shm != nullptr && (wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_ARGB8888 ||
                                             wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888);
    std::vector<std::uint32_t> rows; // each row's number, then its pixels
    if (readable) {
        const int bufferWidth = wl_shm_buffer_get_width(shm), bufferHeight = wl_shm_buffer_get_height(shm);
        const int stride = wl_shm_buffer_get_stride(shm);
        header.Width = bufferWidth / scale;
        header.Height = bufferHeight / scale;
        // Cuts the area to the buffer. In a window 200 wide, an area at 180 of width 50 gives x1 =
        // 180 and x2 = 200, so 20 columns; one wholly outside gives none. The lower bound x1 for
        // x2 keeps the width from going negative.
        const int x1 = std::clamp(recording.X, 0, header.Width);
        const int y1 = std::clamp(recording.Y, 0, header.Height);
        const int x2 = std::clamp(recording.X + recording.Width, x1, header.Width);
        const int y2 = std::clamp(recording.Y + recording.Height, y1, header.Height);
        header.AreaX = x1;
        header.AreaY = y1;
        header.AreaWidth = x2 - x1;
        header.AreaHeight = y2 - y1;
        const bool resized =
            header.AreaWidth != recording.ShownWidth || header.AreaHeight != recording.ShownHeight;
        // After a change of size the old rows cannot be compared, so every row is written, even
        // one that equals the zeros put here.
        if (resized) {
            recording.Shown.assign(static_cast<std::size_t>(header.AreaWidth) * header.AreaHeight, 0);
            recording.ShownWidth = header.AreaWidth;
            recording.ShownHeight = header.AreaHeight;
        }
        std::vector<std::uint32_t> row(static_cast<std::size_t>(header.AreaWidth));
        // Between begin and end access, libwayland turns a client's shrinking of its memory pool
        // into a protocol error for that client instead of a SIGBUS that ends the compositor.
        wl_shm_buffer_begin_access(shm);
        const auto* data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
        for (int y = 0; y < header.AreaHeight; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(
                data + static_cast<std::ptrdiff_t>((y1 + y) * scale) * stride);
            // Takes the top left buffer pixel of each surface pixel: at scale 2, column 5 is read
            // from 10. The top byte is masked off, since XRGB leaves it undefined, so a change in
            // alpha alone is not a changed row.
            for (int x = 0; x < header.AreaWidth; ++x)
                row[static_cast<std::size_t>(x)] = line[(x1 + x) * scale] & 0xFFFFFFU;
            auto shown = recording.Shown.begin() + static_cast<std::ptrdiff_t>(y) * header.AreaWidth;
            if (!resized && std::equal(row.begin(), row.end(), shown))
                continue;
            std::copy(row.begin(), row.end(), shown);
            // The row's number counts from the top of the cut area, not of the window.
            rows.push_back(static_cast<std::uint32_t>(y));
            rows.insert(rows.end(), row.begin(), row.end());
            ++header.Rows;
        }
        wl_shm_buffer_end_access(shm);
    } else {
        // Shown is left as it was, so the next readable buffer is compared with the last one that
        // could be read.
        header.Flags |= commitrecord::Unreadable;
    }
    // Written after the loop, because the row count is known only then. Rows x (1 + AreaWidth)
    // words follow it: 3 rows of 100 pixels are 303 words.
    std::fwrite(&header, sizeof header, 1, recording.File);
    std::fwrite(rows.data(), sizeof(std::uint32_t), rows.size(), recording.File);
    std::fflush(recording.File);
}

// Must run before the compositor handles the commit, while surface->pending still holds what the
// client asked for.
void Committed(weston_surface* surface, std::uint64_t microseconds)
{
    Log("commit " + WindowName(surface) + " " + std::to_string(microseconds));
    // Its frame callbacks are the window's from now on.
    wl_resource* callback = nullptr;
    wl_resource_for_each(callback, &surface->pending.frame_callback_list)
    {
        // A second entry would be refused by emplace and freed with its listener still linked into
        // the resource.
        if (FrameCallbacks.contains(callback))
            continue;
        auto entry = std::make_unique<TFrameCallback>();
        entry->Window = WindowName(surface);
        entry->Destroyed.notify = [](wl_listener* /*listener*/, void* data) {
            FrameCallbacks.erase(static_cast<wl_resource*>(data));
        };
        wl_resource_add_destroy_listener(callback, &entry->Destroyed);
        FrameCallbacks.emplace(callback, std::move(entry));
    }

    auto recording = Recordings.find(surface);
    if (recording == Recordings.end()) {
        // The first desktop surface of an awaited client to commit takes over the recording, and
        // this commit is already recorded as its number 1.
        const auto awaited = Awaited.find(ClientPid(surface));
        if (awaited == Awaited.end())
            return;
        wl_signal_add(&surface->destroy_signal, &awaited->second->SurfaceDestroyed);
        recording = Recordings.emplace(surface, std::move(awaited->second)).first;
        Awaited.erase(awaited);
    }
    TRecording& record = *recording->second;
    ++record.Commits;
    weston_surface_state& pending = surface->pending;
    // Divides buffer sizes and damage below, so it must not be less than 1.
    const int scale = std::max(1, pending.buffer_viewport.buffer.scale);
    const TRectangle damage =
        Union(Extents(&pending.damage_surface, 1), Extents(&pending.damage_buffer, scale));
    const TRectangle area{record.X, record.Y, record.Width, record.Height};
    std::uint32_t flags = 0;
    if (Meets(&pending.damage_surface, area, 1) || Meets(&pending.damage_buffer, area, scale))
        flags |= commitrecord::DamageMeetsArea;
    // Attaching no buffer at all also comes here, and the record then lacks the NewBuffer flag.
    if (pending.newly_attached == 0 || pending.buffer == nullptr) {
        // Nothing new to show: the header alone.
        const THeader header = NewHeader(record, microseconds, scale, flags, damage);
        std::fwrite(&header, sizeof header, 1, record.File);
        std::fflush(record.File);
        return;
    }
    WriteRecord(record, pending.buffer, scale, flags | commitrecord::NewBuffer, damage, microseconds);
}

void Observe(void* /*data*/, wl_protocol_logger_type type, const wl_protocol_logger_message* message)
{
    const char* kind = wl_resource_get_class(message->resource);
    if (type == WL_PROTOCOL_LOGGER_EVENT) {
        if (std::strcmp(kind, "wl_callback") != 0 || std::strcmp(message->message->name, "done") != 0)
            return;
        // Other wl_callbacks, such as those of wl_display.sync, send done too; they are not in the
        // map and go unlogged.
        const auto callback = FrameCallbacks.find(message->resource);
        if (callback != FrameCallbacks.end())
            Log("done " + callback->second->Window + " " + std::to_string(Now()));
        return;
    }
    if (std::strcmp(kind, "wl_surface") != 0)
        return;
    auto* surface = static_cast<weston_surface*>(wl_resource_get_user_data(message->resource));
    if (surface == nullptr || !weston_surface_is_desktop_surface(surface))
        return;
    if (std::strcmp(message->message->name, "commit") == 0)
        Committed(surface, Now());
    else if (std::strcmp(message->message->name, "frame") == 0)
        Log("frame " + WindowName(surface) + " " + std::to_string(Now()));
}

// To be called before a recording is freed, or its surface would keep a listener in freed memory.
// The link must be in a list or initialised, as removing it writes to its neighbours.
void Close(TRecording& recording)
{
    if (recording.File != nullptr)
        std::fclose(recording.File);
    recording.File = nullptr;
    wl_list_remove(&recording.SurfaceDestroyed.link);
}

} // namespace

void StartWatching()
{
    Logger = wl_display_add_protocol_logger(Compositor->wl_display, Observe, nullptr);
}

std::string Record(pid_t pid, const std::string& file, int x, int y, int width, int height)
{
    weston_surface* window = MainWindow(pid);
    if (Awaited.contains(pid) || (window != nullptr && Recordings.contains(window)))
        return "the window is being recorded already";
    auto recording = std::make_unique<TRecording>();
    recording->File = std::fopen(file.c_str(), "wb");
    if (recording->File == nullptr)
        return "cannot write " + file;
    recording->X = x;
    recording->Y = y;
    recording->Width = width;
    recording->Height = height;
    // Runs when the window goes first: the file is closed and the entry dropped, so a later
    // StopRecording finds nothing and returns 0.
    recording->SurfaceDestroyed.notify = [](wl_listener* /*listener*/, void* data) {
        const auto found = Recordings.find(static_cast<weston_surface*>(data));
        if (found != Recordings.end()) {
            Close(*found->second);
            Recordings.erase(found);
        }
    };
    if (window == nullptr) {
        // Not in any surface's list yet; pointing the link at itself lets Close remove it all the
        // same.
        wl_list_init(&recording->SurfaceDestroyed.link);
        Awaited.emplace(pid, std::move(recording));
        return {};
    }
    wl_signal_add(&window->destroy_signal, &recording->SurfaceDestroyed);
    // What the window shows now, as far as the compositor still holds its
    // buffer: the record tells when it cannot be read.
    WriteRecord(*recording, window->buffer_ref.buffer, std::max(1, window->buffer_viewport.buffer.scale),
                commitrecord::AtStart, {}, Now());
    // The starting record has filled Shown if the buffer was readable, so later commits write only
    // the rows that differ from it.
    Recordings.emplace(window, std::move(recording));
    return {};
}

std::uint32_t StopRecording(pid_t pid)
{
    const auto awaited = Awaited.find(pid);
    if (awaited != Awaited.end()) {
        Close(*awaited->second);
        Awaited.erase(awaited);
        return 0;
    }
    // Recordings is keyed by surface, so the client is found by asking each surface for its
    // process id.
    const auto found = std::find_if(Recordings.begin(), Recordings.end(),
                                    [&](const auto& entry) { return ClientPid(entry.first) == pid; });
    if (found == Recordings.end())
        return 0;
    const std::uint32_t commits = found->second->Commits;
    Close(*found->second);
    Recordings.erase(found);
    return commits;
}

void StopWatching()
{
    for (auto& [surface, recording] : Recordings)
        Close(*recording);
    Recordings.clear();
    for (auto& [pid, recording] : Awaited)
        Close(*recording);
    Awaited.clear();
    // These callbacks may outlive the watching; unlinked, their destruction no longer calls into
    // the entries freed below.
    for (auto& [callback, entry] : FrameCallbacks)
        wl_list_remove(&entry->Destroyed.link);
    FrameCallbacks.clear();
    if (Logger != nullptr)
        wl_protocol_logger_destroy(Logger);
    Logger = nullptr;
}

} // namespace probe
