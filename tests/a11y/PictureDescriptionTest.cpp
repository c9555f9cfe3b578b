// The words of the picture's description: what assistive technology reads
// of a picture, from the preset, the rows drawn and the cells' states; and
// those of the notice a screen reader is told when a run has ended.

#include "PictureDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DescriptionCase {
    const char* Name;
    TPictureSummary Summary;
    const char* Expected;
};

class PictureDescriptionTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(PictureDescriptionTest, SaysWhatThePictureShows)
{
    EXPECT_EQ(PictureDescription(GetParam().Summary), GetParam().Expected);
}

// Shares are whole percentages, each rounded to the nearest: they need not
// add up to 100.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureDescriptionTest,
    testing::Values(
        DescriptionCase{"Empty", {"", 0, {0, 0, 0}, false}, "Empty: no run has drawn anything yet"},
        DescriptionCase{
            "ResetNotDrawnYet", {" Shrubs", 0, {0, 0, 0}, true}, "Being drawn: no generation yet"},
        DescriptionCase{"WholeRun",
                        {" Red Ice", 501, {125250, 62625, 62625}, false},
                        "Red Ice, 501 generations: 50% black, 25% yellow, 25% red"},
        DescriptionCase{"RoundedShares",
                        {" Sex", 3, {1, 1, 1}, false},
                        "Sex, 3 generations: 33% black, 33% yellow, 33% red"},
        DescriptionCase{"HalfRoundsUp",
                        {" Roots", 1, {1, 1, 0}, false},
                        "Roots, 1 generation: 50% black, 50% yellow, 0% red"},
        DescriptionCase{"SmallShareShown",
                        {" Gravel", 501, {250499, 1, 0}, false},
                        "Gravel, 501 generations: 100% black, 0% yellow, 0% red"},
        DescriptionCase{"NoPreset",
                        {"", 501, {250500, 0, 0}, false},
                        "no preset, 501 generations: 100% black, 0% yellow, 0% red"},
        DescriptionCase{"WhileDrawing",
                        {" Elevators", 120, {30000, 30000, 0}, true},
                        "Being drawn: Elevators, 120 generations: 50% black, 50% yellow, 0% red"}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.Name); });

struct NoticeCase {
    const char* Name;
    TPictureSummary Summary;
    const char* Expected;
};

class RunNoticeTest : public testing::TestWithParam<NoticeCase> {};

constexpr std::int32_t Rows = 501;

TEST_P(RunNoticeTest, SaysWhatTheRunDrew)
{
    EXPECT_EQ(RunNotice(GetParam().Summary, Rows), GetParam().Expected);
}

// A whole picture is told by its preset and shares alone; one with fewer
// rows (a run an error ended) says how many.
INSTANTIATE_TEST_SUITE_P(
    Notices, RunNoticeTest,
    testing::Values(
        NoticeCase{"WholeRun",
                   {" Shrubs", Rows, {112725, 110220, 27555}, false},
                   "Shrubs: 45% black, 44% yellow, 11% red"},
        NoticeCase{"NoPreset", {"", Rows, {250500, 0, 0}, false}, "No preset: 100% black, 0% yellow, 0% red"},
        NoticeCase{"CutShort",
                   {" Faults", 40, {10000, 10000, 0}, false},
                   "Faults, 40 generations: 50% black, 50% yellow, 0% red"},
        NoticeCase{"NothingDrawn", {" Fields", 0, {0, 0, 0}, false}, "Empty: no run has drawn anything yet"}),
    [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.Name); });

} // namespace
