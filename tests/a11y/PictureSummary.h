#pragma once

// What the viewer tells assistive technology of a picture the engine drew:
// the summary its description and its notice after a run are made of.

#include "PictureDescription.h"
#include "XConnection.h"

#include <cstdint>
#include <string>

namespace xdriver {

TPictureSummary SummaryOf(const Picture& picture, std::int32_t preset);
// "Shrubs, 501 generations: 45% black, ...", as the picture's description says it.
std::string DescriptionOf(const Picture& picture, std::int32_t preset);
// "Shrubs: 45% black, ...", as the notice after the run that drew it says it.
std::string NoticeOf(const Picture& picture, std::int32_t preset);

} // namespace xdriver
