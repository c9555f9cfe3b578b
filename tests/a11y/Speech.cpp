// The viewer heard through a real screen reader, as a blind user hears it:
// the built ca3 under a window manager (openbox) in a private desktop
// session with the AT-SPI registry, Orca listening (ScreenReader), and a
// person's keys (XTest). A table of steps, each with what Orca must say
// after it, word for word, what it must not say, and how many notifications
// it must speak; the pictures the runs leave are compared with the engine's.
// Every step's speech is printed as it is heard; the case fails after the
// last step if any step was heard wrong.
//
//   ca3_a11y_speech --list
//   ca3_a11y_speech CASE --viewer PATH

#include "AccessibilityStack.h"
#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PictureSummary.h"
#include "PrivateDisplay.h"
#include "ScreenReader.h"
#include "Viewer.h"
#include "WindowManager.h"
#include "XConnection.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace xdriver;

namespace {

constexpr TColor StainColour = 0xFF00FF; // neither the background nor a state colour
constexpr double Quiet = 1.0;            // seconds without speech that end a step
constexpr double KeyQuiet = 0.5;         // between the keys of one step
constexpr int QuickDowns = 12;
constexpr int QuickDownsApartMs = 60;
constexpr const char* Instant = "2026-12-18 09:10:11.125";
constexpr std::string_view NotificationRole = "notification ";

constexpr const TFormDescription& Form = Form1Description.Form1;
constexpr const TButtonDescription& RunButton = Form1Description.ButtonRun;
constexpr const TEditDescription& GenerationBox = Form1Description.EditGeneration;
constexpr const TComboBoxDescription& PresetList = Form1Description.ComboBox1;
constexpr std::int32_t FirstPreset = PresetList.ItemIndex;
constexpr std::int32_t LastPreset = static_cast<std::int32_t>(std::size(PresetItems)) - 1;
static_assert(FirstPreset + QuickDowns == LastPreset,
              "the quick Downs step from the first preset to the last");

std::string Text(std::string_view text)
{
    return std::string(text);
}

// A sentence as Orca ends it.
std::string Said(std::string_view text)
{
    return Text(text) + ".";
}

std::string Notification(const Picture& picture, std::int32_t preset)
{
    return Text(NotificationRole) + Said(NoticeOf(picture, preset));
}

Picture RunPicture(std::int32_t preset)
{
    return ca3test::FirstRunPicture(FrozenClock(Instant).MillisecondsSinceMidnight(), preset);
}

// The picture of a run under no rule after a run that left this picture:
// its every row repeats the last generation computed before it.
Picture PictureUnderNoRule(const Picture& before)
{
    Picture repeated = before;
    for (int y = 0; y < repeated.Height; ++y)
        for (int x = 0; x < repeated.Width; ++x)
            repeated.Set(x, y, before.At(x, before.Height - 1));
    return repeated;
}

struct Step {
    std::string Name;
    std::function<void()> Act;
    std::vector<std::string> Heard;   // utterances it must include, word for word
    std::vector<std::string> Unheard; // and those it must not
    int Notifications = 0;            // utterances of the notification role
    std::optional<Picture> Drawn;     // the picture it leaves, when it starts a run
};

// The private desktop: an X server, its window manager, the accessibility
// stack, the screen reader, real keys, and the viewer once started.
struct Desktop {
    PrivateDisplay Display;
    XConnection X;
    Input Keys{X};
    WindowManager Manager{X};
    AccessibilityStack Stack;
    ScreenReader Orca{Stack};
    std::unique_ptr<Viewer> Window;

    void Start(const std::string& program)
    {
        ViewerSpec spec;
        spec.Program = program;
        spec.Clock = FrozenClock(Instant);
        Stack.Apply(spec.Variables);
        Window = std::make_unique<Viewer>(X, spec);
    }

    // A key, then what Orca says to it.
    void Key(const std::string& chord)
    {
        const std::size_t from = Orca.Speech().size();
        Keys.Key(chord);
        Orca.SpeechAfter(from, KeyQuiet);
    }

    // Paints over the picture, so that only a run can draw it again.
    void Stain()
    {
        X.Paint(Window->MainWindow(), {0, 0, ca3test::PictureWidth, ca3test::PictureHeight}, StainColour);
        if (!WaitFor(5, std::chrono::milliseconds(10), [&] { return !X.RowDrawn(Window->MainWindow(), 0); }))
            throw Failure("the window did not take the stain");
    }
};

int NotificationsIn(const std::vector<Utterance>& speech)
{
    return static_cast<int>(std::count_if(speech.begin(), speech.end(), [](const Utterance& utterance) {
        return utterance.Text.rfind(NotificationRole, 0) == 0;
    }));
}

bool Includes(const std::vector<Utterance>& speech, const std::string& text)
{
    return std::any_of(speech.begin(), speech.end(),
                       [&](const Utterance& utterance) { return utterance.Text == text; });
}

// What was wrong with what a step was heard to say; empty when nothing.
std::vector<std::string> Faults(const Step& step, const std::vector<Utterance>& speech)
{
    std::vector<std::string> faults;
    for (const std::string& heard : step.Heard)
        if (!Includes(speech, heard))
            faults.push_back("not heard: \"" + heard + "\"");
    for (const std::string& unheard : step.Unheard)
        if (Includes(speech, unheard))
            faults.push_back("heard: \"" + unheard + "\"");
    if (const int notifications = NotificationsIn(speech); notifications != step.Notifications)
        faults.push_back(std::to_string(notifications) + " notifications, not " +
                         std::to_string(step.Notifications));
    return faults;
}

// Start-up, a Tab round, a run by each key that starts one and by a pick,
// the title, Alt+R from the focused generation box, a quick series of Downs
// through the presets, and Backspace in the preset field after a pick in
// the dropped-down list.
void HeardByOrca(const Options& options)
{
    const std::string program = options.Text("viewer");
    Desktop desktop;
    const std::string runNotification = Notification(RunPicture(FirstPreset), FirstPreset);
    const std::string pushButton = Text(RunButton.Caption) + " push button.";
    const std::string boxFocused = Text(GenerationBox.AccessibleName) + " text.";
    const std::string listFocused = Text(PresetList.Label) + " editable combo box.";
    constexpr std::int32_t picked = LastPreset - 1;
    const Picture underNoRule = PictureUnderNoRule(RunPicture(picked));
    const auto run = [&](const char* name, const char* key) {
        return Step{name,
                    [&desktop, key] { desktop.Keys.Key(key); },
                    {runNotification},
                    {"Selection deleted."},
                    1,
                    RunPicture(FirstPreset)};
    };

    const std::vector<Step> steps{
        {"start-up",
         [&] { desktop.Start(program); },
         {Said(Text(Form.Caption) + " frame"), pushButton, Said(RunButton.Description)},
         {},
         0,
         std::nullopt},
        {"tab-round",
         [&] {
             for (int control = 0; control < 3; ++control)
                 desktop.Key("Tab");
         },
         {boxFocused, Said(GenerationBox.Description), listFocused, Said(PresetList.Description), pushButton},
         {},
         0,
         std::nullopt},
        run("space", "space"),
        run("return", "Return"),
        run("alt-r", "alt+r"),
        {"speak-title",
         [&] { desktop.Keys.Key("Insert+KP_Enter"); },
         {Text(Form.Caption)},
         {},
         0,
         std::nullopt},
        {"tab-to-box", [&] { desktop.Keys.Key("Tab"); }, {boxFocused}, {}, 0, std::nullopt},
        {"alt-r-from-box-with-text-selected",
         [&] { desktop.Keys.Key("alt+r"); },
         {runNotification},
         {"Selection deleted."},
         1,
         RunPicture(FirstPreset)},
        {"tab-to-list", [&] { desktop.Keys.Key("Tab"); }, {listFocused}, {}, 0, std::nullopt},
        {"quick-downs",
         [&] { desktop.Keys.Key("Down", QuickDowns, QuickDownsApartMs); },
         {Text(PresetItems[LastPreset]), Notification(RunPicture(LastPreset), LastPreset)},
         {},
         1,
         RunPicture(LastPreset)},
        {"pick-in-open-list",
         [&] {
             desktop.Key("alt+Down");
             if (!desktop.Window->OtherWindow())
                 throw Failure("the list did not drop down");
             desktop.Keys.Key("Up");
         },
         {Said(PresetItems[picked]), Notification(RunPicture(picked), picked)},
         {},
         1,
         RunPicture(picked)},
        {"close-list", [&] { desktop.Keys.Key("Escape"); }, {}, {}, 0, std::nullopt},
        {"backspace-at-end",
         [&] { desktop.Keys.Key("BackSpace"); },
         {"w", Notification(underNoRule, -1)},
         {Text(PresetItems[picked]), Text(PresetItems[picked].substr(0, PresetItems[picked].size() - 1))},
         1,
         underNoRule},
    };

    std::vector<std::string> faults;
    for (const Step& step : steps) {
        if (step.Drawn)
            desktop.Stain();
        const std::size_t from = desktop.Orca.Speech().size();
        const auto acted = std::chrono::system_clock::now();
        step.Act();
        if (step.Drawn)
            ExpectPicture(desktop.X, desktop.Window->MainWindow(), *step.Drawn, step.Name);
        const std::vector<Utterance> speech = desktop.Orca.SpeechAfter(from, Quiet);
        Say("== " + step.Name + ":\n" + Transcript(speech, acted));
        for (const std::string& fault : Faults(step, speech)) {
            Say("   FAULT " + fault);
            faults.push_back(step.Name + ": " + fault);
        }
    }
    desktop.Window->CloseAndExpectSuccess();
    if (!faults.empty()) {
        std::string all;
        for (const std::string& fault : faults)
            all += "\n  " + fault;
        throw Failure(std::to_string(faults.size()) +
                      " faults in what Orca said (its log: " + desktop.Orca.DebugLog() + "):" + all);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("a11y", argc, argv, {{"heard-by-orca", HeardByOrca}});
}
