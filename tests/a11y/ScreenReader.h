#pragma once

// A real screen reader of a driver's own, on the session of an
// AccessibilityStack: Orca, speaking through speech-dispatcher's dummy output
// module into libao's null driver, so that nothing is heard; what it speaks
// is read from its debug log, which it writes ("SPEECH OUTPUT: '...'" lines
// with the time of day) once an orca-customizations.py in its preferences
// folder (orca -u) opens it.
//
// Orca runs as it would for a user who has set nothing: the desktop keyboard
// layout (Insert is the Orca key), key echo, the default verbosity. A window
// manager must run on the display (WindowManager), or Orca hears of no
// window being activated. Orca refuses to start while another Orca of the
// same user runs anywhere on the machine (it asks pgrep), so it runs in a
// PID namespace of its own (unshare), where it sees no other.
//
// Nothing of it outlives the driver: Orca is the forked child of unshare,
// which the kernel ends with unshare (--kill-child), and speech-dispatcher
// is told of the driver's death.

#include "AccessibilityStack.h"
#include "Process.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace xdriver {

struct Utterance {
    std::chrono::system_clock::time_point At; // when Orca handed it to speech
    std::string Text;                         // as Orca spoke it, trailing spaces dropped
};

// What Orca writes to its debug log: everything it logs along with its
// speech (what it was told and why it spoke or did not, for finding out),
// or its speech alone (for timing it: logging everything makes Orca ask the
// application about every event's source).
enum class ScreenReaderLog { Everything, SpeechOnly };

class ScreenReader {
public:
    // Starts speech-dispatcher and Orca and waits until Orca has started its
    // event loop. Their settings and logs go to folder/screen-reader; the
    // socket of speech-dispatcher to the stack's socket folder. Throws Failure
    // naming whatever is not installed, or whatever did not start.
    explicit ScreenReader(const AccessibilityStack& stack, ScreenReaderLog log = ScreenReaderLog::Everything,
                          const std::string& folder = ".");
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Everything Orca has spoken since it started, in order.
    const std::vector<Utterance>& Speech();
    // Waits until Orca has spoken nothing for quiet seconds, at the latest
    // until the bound has passed (then Failure); what it has spoken since
    // the first `from` utterances.
    std::vector<Utterance> SpeechAfter(std::size_t from, double quiet, double seconds = 30);

    const std::string& DebugLog() const { return FDebugLog; }
    // The leaders of the process groups of Orca (unshare, with Orca and what
    // it starts) and of speech-dispatcher (with its output module).
    pid_t OrcaGroup() const { return FOrca->Pid(); }
    pid_t SpeechDispatcherGroup() const { return FSpeechDispatcher->Pid(); }

private:
    void Read();
    void Stop() noexcept;

    std::string FFolder, FDebugLog;
    std::unique_ptr<Process> FSpeechDispatcher, FOrca;
    std::size_t FRead = 0; // of the debug log
    std::string FPartial;  // its last line, not yet written in full
    std::vector<Utterance> FSpeech;
};

// What was spoken, an utterance a line, each with its time after since.
std::string Transcript(const std::vector<Utterance>& speech, std::chrono::system_clock::time_point since);

} // namespace xdriver
