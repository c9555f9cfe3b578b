#pragma once

// The viewer under test, started as its own process on the driver's X
// server, and where its controls are: compiled in from the form
// description, so that the drivers follow the form wherever it puts them.

#include "FrozenClock.h"
#include "Process.h"
#include "Unit1Form.h"
#include "XConnection.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xdriver {

namespace layout {

constexpr Point Centre(const TBounds& bounds)
{
    return {bounds.Left + bounds.Width / 2, bounds.Top + bounds.Height / 2};
}

constexpr TBounds ClientArea{0, 0, Form1Description.Form1.ClientWidth, Form1Description.Form1.ClientHeight};
constexpr TBounds RunButton = Form1Description.ButtonRun.Bounds;
constexpr TBounds GenerationField = Form1Description.EditGeneration.Bounds;
constexpr TBounds PresetList = Form1Description.ComboBox1.Bounds;
constexpr int PresetCount = static_cast<int>(std::size(PresetItems));
// The arrow that drops the list down stands in the last ArrowWidth columns
// of the list; its button is wider, so the text is taken to end a second
// ArrowWidth before it.
constexpr int ArrowWidth = 16;
constexpr TBounds PresetTextArea{PresetList.Left + 2, PresetList.Top + 2,
                                 PresetList.Width - 2 * ArrowWidth - 8, PresetList.Height - 4};
constexpr Point PresetArrow{PresetList.Left + PresetList.Width - ArrowWidth / 2 - 2,
                            PresetList.Top + PresetList.Height / 2};
constexpr Point PresetText = Centre(PresetTextArea);
// The leftmost column of the controls, right of the picture.
constexpr int ControlsLeft = std::min({RunButton.Left, GenerationField.Left, PresetList.Left});

} // namespace layout

struct ViewerSpec {
    std::string Program; // the build's ca3, or any other, such as an unpacked package's
    Environment Variables = CurrentEnvironment(); // add QT_SCALE_FACTOR and the like here
    std::optional<FrozenClock> Clock;             // the real clock when unset
    std::string WorkDirectory = ".";              // its logs and its runtime directory
    bool WaitForBlankPicture = true;              // until its window shows the form's colour only
    double StartBound = 30;                       // seconds, for each step of the start
    std::vector<std::string> Arguments;           // none, as a launcher starts it
};

class Viewer {
public:
    // Starts the program and waits until its main window is on the screen;
    // gives the window the keyboard focus.
    Viewer(const XConnection& x, const ViewerSpec& spec);
    // Ends the program if it still runs; when a failure is on its way,
    // first tells what the program wrote and saves the screen.
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    Process& Program() { return *FProcess; }
    Window MainWindow() const { return FWindow; }
    const std::string& OutputFile() const { return FOutput; }
    const std::string& ErrorsFile() const { return FErrors; }
    std::string Output() const; // what it has written on stdout so far
    std::string Errors() const;
    std::optional<std::string> SanitizerReport() const;

    // The screen position of a point of the window's client area, as the
    // window stands now.
    Point ToScreen(Point client) const;
    // Another viewable window of the program: the open list, a menu, a box.
    std::optional<Window> OtherWindow() const;

    // Waits until it has ended; its exit code, or Failure when it still runs
    // or a signal ended it.
    int WaitForExit(double seconds);
    // The close request a window manager sends, then an exit with code 0.
    void CloseAndExpectSuccess(double seconds = 30);
    // Throws Failure, telling what, when a sanitizer has reported.
    void CheckNoSanitizerReport() const;

private:
    const XConnection& X;
    int FUncaught;
    std::string FOutput, FErrors;
    std::unique_ptr<Process> FProcess;
    Window FWindow = 0;
};

// Whether a window is the main window of the viewer: its caption is the form's.
bool IsMainWindow(const XConnection& x, Window window);

// The picture area of a window once it shows the expected picture, or
// Failure telling the difference when it does not within the bound; the
// pictures are saved as NAME-actual.png and NAME-expected.png then.
void ExpectPicture(const XConnection& x, Window window, const Picture& expected, const std::string& name,
                   double seconds = 30);

// Waits until the picture area of a window has stood still for a while,
// as it does once no run is drawing.
bool WaitUntilStill(const XConnection& x, Window window, double still, double seconds);

} // namespace xdriver
