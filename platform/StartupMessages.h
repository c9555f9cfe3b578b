#pragma once

// Qt reports a window system it cannot open (no display, no such platform
// plugin, a compositor that is not there) as a fatal error and aborts. While
// the toolkit starts, its messages are held back; a fatal one ends the process
// with exit code 1 instead: one line of ours saying what failed, then the
// toolkit's own lines as it gave them.
class TStartupMessages {
public:
    explicit TStartupMessages(const char* program);
    ~TStartupMessages(); // passes the held messages on
    TStartupMessages(const TStartupMessages&) = delete;
    TStartupMessages& operator=(const TStartupMessages&) = delete;
};
