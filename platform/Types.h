#pragma once

#include <cstdint>
#include <functional>

// A colour as 0x00BBGGRR: red in the low byte.
using TColor = std::uint32_t;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
