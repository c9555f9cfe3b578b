// The probe's seat: a keyboard of the compositor's own, whose keys reach the
// window the shell has given the keyboard focus, as a desktop's keyboard
// does. The shell activates each new toplevel window for every seat there
// is, so the seat is made before any client comes.

#include "Probe.h"

// What libweston 10 exports for its backends' input devices and declares in
// a header it does not install (libweston/backend.h).
extern "C" {
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* compositor, const char* name);
void weston_seat_release(struct weston_seat* seat);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
}

#include <time.h>

#include <string>

namespace probe {

namespace {

weston_seat Seat{};
bool SeatMade = false;

timespec AsTimespec(std::uint64_t microseconds)
{
    return {static_cast<time_t>(microseconds / 1000000U), static_cast<long>(microseconds % 1000000U) * 1000};
}

} // namespace

bool StartSeat()
{
    weston_seat_init(&Seat, Compositor, "ca3-probe");
    SeatMade = true;
    // The compositor's keymap, from its rule names (evdev, us).
    if (weston_seat_init_keyboard(&Seat, nullptr) < 0) {
        weston_log("ca3 compositor probe: the seat has no keyboard\n");
        return false;
    }
    return true;
}

void StopSeat()
{
    if (SeatMade)
        weston_seat_release(&Seat);
    SeatMade = false;
}

std::pair<std::uint64_t, std::uint64_t> Key(std::uint32_t code)
{
    const std::uint64_t pressed = Now();
    const timespec pressTime = AsTimespec(pressed);
    notify_key(&Seat, &pressTime, code, WL_KEYBOARD_KEY_STATE_PRESSED, STATE_UPDATE_AUTOMATIC);
    const std::uint64_t released = Now();
    const timespec releaseTime = AsTimespec(released);
    notify_key(&Seat, &releaseTime, code, WL_KEYBOARD_KEY_STATE_RELEASED, STATE_UPDATE_AUTOMATIC);
    Log("key " + std::to_string(code) + " " + std::to_string(pressed) + " " + std::to_string(released));
    return {pressed, released};
}

} // namespace probe
