// End-to-end tests of what the screen shows while a run draws and once it
// is over: the built viewer in a private X server under a frozen clock,
// slowed down (a twentieth of the processor) so that the screen can be read
// many times during a run. The screen is read from the root window, so that
// under a compositing manager what it composes is what is checked.
//
//   ca3_e2e_screen --list
//   ca3_e2e_screen CASE --viewer PATH
//
// The generation box is compared with the looks of a plain QLineEdit of the
// box's font, colours and size painted by the driver's own Qt on the same X
// server, one for each text a run shows.

// Qt's headers come before Xlib's, whose macros they would trip over.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>

#include "CompositingManager.h"
#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "QtConversions.h"
#include "Slowdown.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace xdriver;

namespace {

constexpr std::int32_t FirstPreset = Form1Description.ComboBox1.ItemIndex;
const std::string FinalText = "          " + std::to_string(LastGeneration);

// The texts the box shows from the start on: its own, then a run's, in order.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts{std::string(Form1Description.EditGeneration.Text), "0"};
    for (int generation = 0; generation <= LastGeneration; ++generation)
        texts.push_back("          " + std::to_string(generation));
    return texts;
}

// How a plain QLineEdit shows each text: the driver's own Qt, on the
// viewer's X server in the viewer's environment, paints it on the form's
// colour.
class PlainBoxLooks {
public:
    PlainBoxLooks()
    {
        qputenv("QT_QPA_PLATFORM", "xcb");
        const std::filesystem::path runtime = std::filesystem::absolute("driver-runtime");
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        const TEditDescription& box = Form1Description.EditGeneration;
        QLineEdit edit;
        edit.setFont(ToQFont(box.Font));
        QPalette palette = edit.palette();
        palette.setColor(QPalette::Base, ToQColor(box.Color));
        edit.setPalette(palette);
        edit.resize(box.Bounds.Width, box.Bounds.Height);
        for (const std::string& text : BoxTexts()) {
            edit.setText(QString::fromStdString(text));
            QImage look(edit.size(), QImage::Format_RGB32);
            look.fill(ToQColor(Form1Description.Form1.Color));
            edit.render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
            Picture picture = ca3test::FilledPicture(look.width(), look.height(), 0);
            for (int y = 0; y < look.height(); ++y)
                for (int x = 0; x < look.width(); ++x) {
                    const QRgb pixel = look.pixel(x, y);
                    picture.Set(x, y,
                                static_cast<TColor>(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16));
                }
            FLooks.push_back(std::move(picture));
        }
    }

    // The index in BoxTexts() of the text a box's picture shows, at or after from.
    std::optional<std::size_t> Find(const Picture& box, std::size_t from) const
    {
        for (std::size_t i = from; i < FLooks.size(); ++i)
            if (FLooks[i].Pixels == box.Pixels)
                return i;
        return std::nullopt;
    }

private:
    int FArgc = 1;
    char FName[16] = "ca3_e2e_screen";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
    std::vector<Picture> FLooks;
};

// A session: the private X server, optionally composed by picom, the
// viewer under a frozen clock, real input.
struct Session {
    PrivateDisplay Display;
    XConnection X;
    std::unique_ptr<CompositingManager> Compositing;
    Input In{X};
    FrozenClock Clock{"2026-12-18 12:34:56.250"};
    ViewerSpec Spec;
    std::unique_ptr<Viewer> View;

    Session(const Options& options, bool composed)
    {
        if (composed)
            Compositing = std::make_unique<CompositingManager>(X);
        Spec.Program = options.Text("viewer");
        Spec.Clock = Clock;
        View = std::make_unique<Viewer>(X, Spec);
    }

    // A new viewer in place of the one before, as freshly started.
    void Restart()
    {
        View.reset();
        View = std::make_unique<Viewer>(X, Spec);
    }

    // What the screen shows of a rectangle of the client area.
    std::optional<Picture> OnScreen(const TBounds& area) const
    {
        const Point at = View->ToScreen({area.Left, area.Top});
        return X.Grab(X.Root(), {at.X, at.Y, area.Width, area.Height});
    }
    std::optional<Picture> PictureOnScreen() const
    {
        return OnScreen({0, 0, ca3test::PictureWidth, ca3test::PictureHeight});
    }
    std::optional<Picture> Box() const { return OnScreen(layout::GenerationField); }

    Picture Expected(std::int32_t preset) const
    {
        return ca3test::FirstRunPicture(Clock.MillisecondsSinceMidnight(), preset);
    }
};

// The rows a picture shows drawn: a run's rows 0..k-1, each as the run drew
// it, and the form's colour below; nullopt when it shows anything else.
std::optional<int> RowsOfRun(const Picture& seen, const Picture& run)
{
    int drawn = 0;
    const auto row = [](const Picture& picture, int y) {
        return std::vector<TColor>(picture.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width,
                                   picture.Pixels.begin() +
                                       static_cast<std::ptrdiff_t>(y + 1) * picture.Width);
    };
    while (drawn < seen.Height && row(seen, drawn) == row(run, drawn))
        ++drawn;
    for (int y = drawn; y < seen.Height; ++y)
        for (int x = 0; x < seen.Width; ++x)
            if (seen.At(x, y) != ca3test::Background)
                return std::nullopt;
    return drawn;
}

// The picture and the box once the run is over: the engine's picture, and
// the box showing the last generation.
void ExpectEnd(const Session& session, const PlainBoxLooks& looks, const Picture& expected)
{
    ExpectPicture(session.X, session.View->MainWindow(), expected, "end-of-run");
    const std::optional<std::size_t> last = BoxTexts().size() - 1;
    if (!WaitFor(10, std::chrono::milliseconds(10), [&] {
            const std::optional<Picture> box = session.Box();
            return box && looks.Find(*box, *last) == last;
        }))
        throw Failure("the box does not show \"" + FinalText + "\" once the run is over");
    Say("the picture is the engine's and the box shows \"" + FinalText + "\"");
}

// A run by Space on the Run button, the screen read over and over while it
// draws: every row on it is a row of this run, rows come in order, and the
// box's number never goes back. Covered and uncovered, and made smaller and
// larger again, during the run, the picture comes back whole before the run
// is over (on the bare screen). The window is covered, uncovered and resized
// with the program stopped in the middle of its run, and the program is then
// given a slice at a time until the screen shows the picture whole again.
// A run that was over before either could be seen is made again by a new
// viewer, which starts from the blank picture and the box's own text.
void ScreenDuringRun(const Options& options, bool composed)
{
    Session session(options, composed);
    const PlainBoxLooks looks; // the driver's Qt, on the session's display
    const Picture expected = session.Expected(FirstPreset);
    const std::vector<std::string> texts = BoxTexts();
    // The window is covered and resized once this many rows are drawn:
    // early, so that a slice of the program past a stop still leaves it
    // rows to draw once the picture is back.
    const int covered = ca3test::PictureHeight / 4;
    int reads = 0, rows = 0;
    std::size_t text = 0; // in texts
    std::vector<int> rowsSeen;
    const auto read = [&](const char* when) {
        const std::optional<Picture> picture = session.PictureOnScreen();
        const std::optional<Picture> box = session.Box();
        if (!picture || !box)
            throw Failure(std::string(when) + ": the screen cannot be read");
        const std::optional<int> drawn = RowsOfRun(*picture, expected);
        if (!drawn) {
            picture->Save("during-run-actual.png");
            expected.Save("during-run-expected.png");
            throw Failure(std::string(when) + ": the screen (during-run-actual.png) shows rows that are not "
                                              "the first rows of this run, in order");
        }
        // The erase of the run's start may still be on its way: the
        // picture then shows no row of it yet, but nothing else either.
        if (*drawn < rows && *drawn != 0)
            throw Failure(std::string(when) + ": the screen went back from " + std::to_string(rows) +
                          " rows to " + std::to_string(*drawn));
        rows = std::max(rows, *drawn);
        const std::optional<std::size_t> shown = looks.Find(*box, text);
        if (!shown) {
            box->Save("box-actual.png");
            throw Failure(std::string(when) + ": the box (box-actual.png) shows no text of the run after \"" +
                          texts[text] + "\"");
        }
        text = *shown;
        rowsSeen.push_back(*drawn);
        ++reads;
    };
    // One run; At once the screen has been read to its end.
    const auto watch = [&](int run) {
        if (run > 1) {
            session.Restart();
            reads = rows = 0;
            text = 0;
            rowsSeen.clear();
        }
        const Window window = session.View->MainWindow();
        Slowdown slowdown(session.View->Program());
        session.In.Key("space");
        // Until a quarter of the rows: the window is covered, then made
        // smaller.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rows <= covered && std::chrono::steady_clock::now() < bound)
            read("before the cover");
        if (rows <= covered)
            throw Failure("the run never reached row " + std::to_string(covered));
        // Under a compositing manager, what the screen shows of a window
        // while it is resized is the manager's own doing: it is covered and
        // resized only on the bare screen.
        if (!composed) {
            const Seen stopped = slowdown.StopWhere([&] {
                read("at the stop before the cover");
                return rows < ca3test::PictureHeight ? Seen::At : Seen::Over;
            });
            if (stopped != Seen::At)
                return stopped;
            if (!Stopped(session.View->Program().Pid()))
                throw Failure("the program is not stopped for the cover");
            {
                const Point at = session.View->ToScreen({0, 0});
                const Cover cover(session.X, {at.X + 50, at.Y + 50, 300, 300}, 0xE04020);
                if (!cover.Shown(30))
                    throw Failure("the cover never showed on the screen");
            }
            session.X.Resize(window, layout::ClientArea.Width / 2, layout::ClientArea.Height / 2);
            session.X.Sync();
            session.X.Resize(window, layout::ClientArea.Width, layout::ClientArea.Height);
            session.X.Sync();
            Say("covered, uncovered, made smaller and larger again, stopped after " + std::to_string(rows) +
                " rows");
            // What was covered or cut off shows the screen's own background
            // until the viewer has painted it again.
            const Seen whole = slowdown.StopWhere([&] {
                const std::optional<Picture> picture = session.PictureOnScreen();
                if (!picture || !RowsOfRun(*picture, expected))
                    return Seen::Before;
                read("once the window came back");
                return rows < ca3test::PictureHeight ? Seen::At : Seen::Over;
            });
            if (whole == Seen::Before)
                throw Failure("the window never showed the picture whole again");
            if (whole == Seen::Over)
                return whole;
            Say("the picture came back whole with " + std::to_string(rows) + " rows");
            slowdown.Resume();
        }
        while (rows < ca3test::PictureHeight && std::chrono::steady_clock::now() < bound)
            read("after the cover");
        return Seen::At;
    };
    StopInSomeRun(watch, "the run never reached row " + std::to_string(covered),
                  "the run was over before the window was covered, or came back whole");
    Say("the screen was read " + std::to_string(reads) + " times during the run; rows seen: " +
        std::to_string(rowsSeen.front()) + " first, " + std::to_string(rowsSeen.back()) + " last");
    read("after the run");
    ExpectEnd(session, looks, expected);
}

// A run started by Run, and while it draws a pick of the next preset by
// Down in the list's field: the second run nests in the first, and its
// picture and text are left. The click and the keys are given together
// while the program is stopped, so that the first run takes the pick in the
// middle of its drawing, whatever the load.
void NestedRun(const Options& options)
{
    Session session(options, false);
    const PlainBoxLooks looks;
    SendWhileStopped(session.View->Program(), [&] {
        session.In.ClickAt(session.View->ToScreen(layout::Centre(layout::RunButton)));
        session.In.Key("Tab", 2, 20);
        session.In.Key("Down");
    });
    Say("Run clicked and the next preset picked with the program stopped");
    ExpectEnd(session, looks, session.Expected(FirstPreset + 1));
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("e2e-screen", argc, argv,
                    {
                        {"screen-during-run", [](const Options& o) { ScreenDuringRun(o, false); }},
                        {"screen-during-run-picom", [](const Options& o) { ScreenDuringRun(o, true); }},
                        {"nested-run", NestedRun},
                    });
}
