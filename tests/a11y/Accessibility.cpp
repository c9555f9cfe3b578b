// The viewer through the Linux accessibility stack, as a screen reader sees
// it: the built ca3 in a private X server and a private desktop session
// with the AT-SPI registry, read and driven by an assistive client
// (AssistiveClient) that listens to every kind of event; its pictures read
// back from the screen and compared with the engine's.
//
//   ca3_a11y --list
//   ca3_a11y CASE --viewer PATH

#include "AccessibilityStack.h"
#include "AssistiveClient.h"
#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PictureDescription.h"
#include "PictureSummary.h"
#include "PrivateDisplay.h"
#include "RunOnScreen.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace xdriver;

namespace {

constexpr int MostEventsOfARun = 10;
constexpr std::int32_t FirstPreset = Form1Description.ComboBox1.ItemIndex;
constexpr const TButtonDescription& RunButton = Form1Description.ButtonRun;
constexpr const TEditDescription& GenerationBox = Form1Description.EditGeneration;
constexpr const TComboBoxDescription& PresetList = Form1Description.ComboBox1;
constexpr const TImageAreaDescription& PictureArea = Form1Description.ImagePicture;

std::string Text(std::string_view text)
{
    return std::string(text);
}

std::int32_t PresetNumber(std::string_view name)
{
    const auto found = std::find(std::begin(PresetItems), std::end(PresetItems), name);
    if (found == std::end(PresetItems))
        throw Failure("no preset named \"" + std::string(name) + "\"");
    return static_cast<std::int32_t>(found - std::begin(PresetItems));
}

// The generation text a run shows last.
std::string LastGenerationText()
{
    return ca3test::RecordRun(0).Text;
}

// The names of the notifications shown, as the client read them when it
// heard of each.
std::vector<std::string> Notices(const std::vector<AccessibleEvent>& events)
{
    std::vector<std::string> notices;
    for (const AccessibleEvent& event : events)
        if (event.Type == "object:state-changed:showing" && event.SourceRole == "notification" &&
            event.Detail1 == 1)
            notices.push_back(event.SourceName);
    return notices;
}

// A session: the private X server, real input, the accessibility stack, the
// assistive client, and the viewer once started.
struct Session {
    PrivateDisplay Display;
    XConnection X;
    Input Keyboard{X};
    AccessibilityStack Stack;
    AssistiveClient Client{Stack};
    std::string Program;
    Environment Variables = CurrentEnvironment(); // the viewer's, before the stack's
    std::unique_ptr<Viewer> Window;
    std::vector<AccessibleNode> Tree;

    explicit Session(const Options& options) : Program(options.Text("viewer")) {}

    // Starts the viewer with its clock frozen at that instant, and reads its tree.
    void Start(const std::string& instant)
    {
        Window.reset();
        ViewerSpec spec;
        spec.Program = Program;
        spec.Variables = Variables;
        spec.Clock = FrozenClock(instant);
        Stack.Apply(spec.Variables);
        Window = std::make_unique<Viewer>(X, spec);
        Client.WaitForApplication(std::filesystem::path(Program).filename().string());
        ReadTree();
    }

    const std::vector<AccessibleNode>& ReadTree()
    {
        Tree = Client.Tree();
        return Tree;
    }

    const AccessibleNode& Node(const std::string& role, std::string_view name)
    {
        return Find(Tree, role, std::string(name));
    }
    const AccessibleNode& RunNode() { return Node("push button", RunButton.Caption); }
    const AccessibleNode& BoxNode() { return Node("text", GenerationBox.AccessibleName); }
    const AccessibleNode& PictureNode() { return Node("image", PictureArea.Name); }
    const AccessibleNode& ListNode()
    {
        for (const AccessibleNode& node : Tree)
            if (node.Role == "combo box")
                return node;
        throw Failure("no combo box in the tree:\n" + Dump(Tree));
    }
    // The text field of the preset list, and its dropped-down list.
    const AccessibleNode& ListChild(const std::string& role)
    {
        for (const AccessibleNode* child : Children(Tree, ListNode()))
            if (child->Role == role)
                return *child;
        throw Failure("the combo box has no " + role + ":\n" + Dump(Tree));
    }
    const AccessibleNode& Item(std::string_view name) { return Node("list item", name); }

    void Stain() const { xdriver::Stain(X, Window->MainWindow()); }

    // Waits for the picture of a run under that preset, then for what its
    // end tells, the notification last, and until no event has come for a
    // while; the events since the last call.
    std::vector<AccessibleEvent> AfterRun(const std::string& what, const std::string& instant,
                                          std::int32_t preset)
    {
        ExpectPicture(X, Window->MainWindow(),
                      ca3test::FirstRunPicture(FrozenClock(instant).MillisecondsSinceMidnight(), preset),
                      what);
        std::vector<AccessibleEvent> events;
        const auto take = [&] {
            std::vector<AccessibleEvent> more = Client.Events();
            events.insert(events.end(), more.begin(), more.end());
        };
        WaitFor(10, std::chrono::milliseconds(20), [&] {
            take();
            return !Notices(events).empty();
        });
        Client.Settle();
        take();
        return events;
    }
};

std::map<std::string, int> CountByType(const std::vector<AccessibleEvent>& events)
{
    std::map<std::string, int> counts;
    for (const AccessibleEvent& event : events)
        ++counts[event.Type];
    return counts;
}

void SayCounts(const std::vector<AccessibleEvent>& events)
{
    for (const auto& [type, count] : CountByType(events))
        Say("  " + std::to_string(count) + " " + type);
    Say("  " + std::to_string(events.size()) + " in all");
}

std::vector<const AccessibleEvent*> EventsOf(const std::vector<AccessibleEvent>& events,
                                             const std::string& type, const std::string& role,
                                             const std::string& name)
{
    std::vector<const AccessibleEvent*> found;
    for (const AccessibleEvent& event : events)
        if (event.Type == type && event.SourceRole == role && event.SourceName == name)
            found.push_back(&event);
    return found;
}

// Nothing of a run is told while it draws. Once the outermost run is over
// (and no other has started for a while), its end is told: the generation
// box's text, as one change to the last generation's text if it is another
// than the box told last, the picture's new description, and last the
// notification that says what the run drew.
int RunsEnded(const std::vector<AccessibleEvent>& events)
{
    return static_cast<int>(
        EventsOf(events, "object:property-change:accessible-description", "image", Text(PictureArea.Name))
            .size());
}

int LastGenerationsTold(const std::vector<AccessibleEvent>& events)
{
    const std::string last = LastGenerationText();
    const auto inserts =
        EventsOf(events, "object:text-changed:insert", "text", Text(GenerationBox.AccessibleName));
    return static_cast<int>(std::count_if(inserts.begin(), inserts.end(),
                                          [&](const AccessibleEvent* event) { return event->Data == last; }));
}

// The box told its text at most once, and then as the last generation's.
bool BoxToldOnce(const std::vector<AccessibleEvent>& events)
{
    const auto told =
        EventsOf(events, "object:text-changed:insert", "text", Text(GenerationBox.AccessibleName));
    return told.size() == static_cast<std::size_t>(LastGenerationsTold(events)) && told.size() <= 1;
}

void ExpectOneRun(const std::string& what, const std::vector<AccessibleEvent>& events)
{
    if (RunsEnded(events) != 1 || !BoxToldOnce(events) || Notices(events).size() != 1) {
        SayCounts(events);
        throw Failure(what + ": not one run: " + std::to_string(RunsEnded(events)) +
                      " changes of the picture's description, " +
                      std::to_string(LastGenerationsTold(events)) + " tellings of the last generation, " +
                      std::to_string(Notices(events).size()) + " notifications");
    }
}

void Expect(bool condition, const std::string& what)
{
    if (!condition)
        throw Failure(what);
}

void ExpectEqual(const std::string& actual, const std::string& expected, const std::string& what)
{
    if (actual != expected)
        throw Failure(what + ": \"" + actual + "\", not \"" + expected + "\"");
}

// The tree as the registry shows it: every control named and described,
// the preset list labelled, the picture an image at its place, the window
// a frame with the caption, and its notification, which has told nothing
// yet; the picture found at a point of it.
void Tree(const Options& options)
{
    Session session(options);
    session.Start("2026-12-18 10:00:00");
    const std::vector<AccessibleNode>& tree = session.Tree;
    Say("the tree as the registry lists it:\n" + Dump(tree));

    const AccessibleNode& window = Find(tree, "frame", Text(Form1Description.Form1.Caption));
    const TFormDescription& form = Form1Description.Form1;
    Expect(window.Extents && window.Extents->X == form.Bounds.Left && window.Extents->Y == form.Bounds.Top &&
               window.Extents->Width == form.ClientWidth && window.Extents->Height == form.ClientHeight,
           "the window is not at the form's place and size: " + window.Line());

    const AccessibleNode& picture = session.PictureNode();
    const TBounds& area = PictureArea.Bounds;
    Expect(picture.Extents && picture.Extents->X == form.Bounds.Left + area.Left &&
               picture.Extents->Y == form.Bounds.Top + area.Top && picture.Extents->Width == area.Width &&
               picture.Extents->Height == area.Height,
           "the picture is not at its place and size: " + picture.Line());
    ExpectEqual(picture.Description, PictureDescription({}), "the picture's description before any run");
    const auto [role, name] = session.Client.At(window, {form.Bounds.Left + area.Left + area.Width / 2,
                                                         form.Bounds.Top + area.Top + area.Height / 2});
    ExpectEqual(role + " " + name, "image " + Text(PictureArea.Name),
                "what the window has in the picture's middle");
    Find(tree, "notification", "");

    const AccessibleNode& run = session.RunNode();
    ExpectEqual(run.Description, Text(RunButton.Description), "Run's description");
    Expect(run.Has(run.Actions, "Press=" + Text(RunButton.Shortcut)),
           "Run's action does not tell its key " + Text(RunButton.Shortcut) + ": " + run.Line());

    const AccessibleNode& box = session.BoxNode();
    ExpectEqual(box.Description, Text(GenerationBox.Description), "the generation box's description");
    ExpectEqual(session.Client.Text(box), Text(GenerationBox.Text), "the generation box's text");

    const AccessibleNode& list = session.ListNode();
    ExpectEqual(list.Name, Text(PresetList.Text), "the preset list's name (its text)");
    ExpectEqual(list.Description, Text(PresetList.Description), "the preset list's description");
    Expect(list.Has(list.Relations, "labelled by=" + Text(PresetList.Label)),
           "the preset list is not labelled \"" + Text(PresetList.Label) + "\": " + list.Line());
}

// A run started by Run's action tells assistive technology at most a few
// things, once it is over: the generation box's number, which the second run
// leaves as the first did, so that only the first tells it, the picture's
// new description, and last the notification that says what the run drew.
// The box and the picture stay readable on demand.
void RunByAction(const Options& options)
{
    Session session(options);
    const std::string instant = "2026-12-18 12:34:56.250";
    session.Start(instant);
    session.Client.Listen();
    session.Client.Settle();
    session.Client.Events();

    int boxTold = 1;
    for (const char* round : {"first-run", "second-run"}) {
        Say("== " + std::string(round));
        session.Stain();
        session.Client.Action(session.RunNode(), "Press");
        const std::vector<AccessibleEvent> events = session.AfterRun(round, instant, FirstPreset);
        Say("the events of the run, by type:");
        SayCounts(events);
        Expect(static_cast<int>(events.size()) <= MostEventsOfARun,
               "a run told assistive technology " + std::to_string(events.size()) + " things, more than " +
                   std::to_string(MostEventsOfARun));
        ExpectOneRun(round, events);
        Expect(LastGenerationsTold(events) == std::exchange(boxTold, 0),
               "the generation box told its text " + std::to_string(LastGenerationsTold(events)) + " times");
        const std::string last = LastGenerationText();
        Expect(events.back().Type == "object:state-changed:showing" &&
                   events.back().SourceRole == "notification",
               "the notification was not shown last");
        const Picture expected =
            ca3test::FirstRunPicture(FrozenClock(instant).MillisecondsSinceMidnight(), FirstPreset);
        ExpectEqual(events.back().SourceName, NoticeOf(expected, FirstPreset),
                    "the notification after the run");
        ExpectEqual(session.Client.Description(session.PictureNode()), DescriptionOf(expected, FirstPreset),
                    "the picture's description after the run");
        ExpectEqual(session.Client.Text(session.BoxNode()), last, "the generation box's text after the run");
    }
}

// A pick through the accessibility interfaces picks as a click does: the
// list tells the item picked, the field shows it, and one run draws under
// it; Run then draws under it too. Each row starts from what the row before
// left.
void Picks(const Options& options)
{
    Session session(options);
    const std::string instant = "2026-12-18 07:08:09.125";
    session.Start(instant);
    session.Client.Listen();
    session.Client.Settle();
    session.Client.Events();

    struct Pick {
        const char* Name;
        std::string_view Item;
        std::function<void(std::string_view item)> Choose;
        bool Told = true; // among the events that end with the run compared
    };
    const auto toggle = [&](std::string_view item) { session.Client.Action(session.Item(item), "Toggle"); };
    const auto setText = [&](std::string_view item) {
        session.Client.SetText(session.ListChild("text"), Text(item));
    };
    const std::vector<Pick> picks{
        {"item-toggle", PresetItems[2], toggle},
        {"item-toggle-again", PresetItems[2], toggle},
        {"row-selection", PresetItems[3],
         [&](std::string_view item) {
             session.Client.SelectRow(session.ListChild("list"), PresetNumber(item));
         }},
        {"item-toggle-in-open-list", PresetItems[11],
         [&](std::string_view item) {
             session.Client.Action(session.ListNode(), "ShowMenu");
             if (!WaitFor(10, std::chrono::milliseconds(10),
                          [&] { return session.Window->OtherWindow().has_value(); }))
                 throw Failure("the list did not drop down");
             toggle(item);
         }},
        {"field-text", PresetItems[4], setText},
        {"run-after-field-text", PresetItems[7],
         [&](std::string_view item) {
             setText(item);
             session.AfterRun("field-text-first", instant, PresetNumber(item));
             session.Stain();
             session.Client.Action(session.RunNode(), "Press");
         },
         false},
    };
    for (const Pick& pick : picks) {
        Say("== " + std::string(pick.Name));
        session.Stain();
        pick.Choose(pick.Item);
        const std::vector<AccessibleEvent> events =
            session.AfterRun(pick.Name, instant, PresetNumber(pick.Item));
        SayCounts(events);
        ExpectOneRun(pick.Name, events);
        if (pick.Told)
            Expect(!EventsOf(events, "object:property-change:accessible-name", "combo box", Text(pick.Item))
                        .empty(),
                   std::string(pick.Name) + ": the list did not tell the preset picked");
        Expect(!session.Window->OtherWindow().has_value(), std::string(pick.Name) + ": the list stayed open");
        session.ReadTree();
        ExpectEqual(session.ListNode().Name, Text(pick.Item), std::string(pick.Name) + ": the list's name");
        ExpectEqual(session.Client.Text(session.ListChild("text")), Text(pick.Item),
                    std::string(pick.Name) + ": the field's text");
        const std::int32_t preset = PresetNumber(pick.Item);
        const Picture drawn =
            ca3test::FirstRunPicture(FrozenClock(instant).MillisecondsSinceMidnight(), preset);
        ExpectEqual(session.Client.Description(session.PictureNode()), DescriptionOf(drawn, preset),
                    std::string(pick.Name) + ": the picture's description");
        ExpectEqual(Notices(events).front(), NoticeOf(drawn, preset),
                    std::string(pick.Name) + ": the notification");
    }
}

// Text set in the field that names no item selects none: the list tells
// that text, and the run, and Run's after it, draw under no rule.
void FieldTextOfNoItem(const Options& options)
{
    Session session(options);
    const std::string instant = "2026-12-18 13:14:15.000";
    session.Start(instant);
    session.Client.Listen();
    const std::string text = "no such preset";
    for (const char* round : {"field-text", "run-after-it"}) {
        Say("== " + std::string(round));
        session.Stain();
        if (std::string(round) == "field-text")
            session.Client.SetText(session.ListChild("text"), text);
        else
            session.Client.Action(session.RunNode(), "Press");
        const std::vector<AccessibleEvent> events = session.AfterRun(round, instant, -1);
        ExpectOneRun(round, events);
        session.ReadTree();
        ExpectEqual(session.ListNode().Name, text, std::string(round) + ": the list's name");
        ExpectEqual(
            session.Client.Description(session.PictureNode()),
            DescriptionOf(ca3test::FirstRunPicture(FrozenClock(instant).MillisecondsSinceMidnight(), -1), -1),
            std::string(round) + ": the picture's description");
    }
}

// Keys typed by a person while a client listens to the keyboard too (the
// bridge then hands every key to the registry first): Return in the
// dropped-down list picks the item under the pointer with one run; after a
// step of the arrow key, which has picked already, it picks nothing more.
// Alt+R presses Run, whose caption stays as it is.
void Keys(const Options& options)
{
    Session session(options);
    struct Typing {
        const char* Name;
        const char* Instant;
        std::int32_t Preset;
        std::function<void()> Type;
    };
    const auto dropDown = [&] {
        session.Keyboard.Key("Tab", 2, 20); // from Run to the preset field
        session.Keyboard.Key("alt+Down");
        std::optional<Window> popup;
        if (!WaitFor(10, std::chrono::milliseconds(10),
                     [&] { return (popup = session.Window->OtherWindow()).has_value(); }))
            throw Failure("the list did not drop down");
        const std::optional<Rectangle> list = session.X.Geometry(*popup);
        if (!list)
            throw Failure("the list went away");
        return *list;
    };
    const std::int32_t hovered = 8;
    const std::vector<Typing> typings{
        {"return-on-item-under-pointer", "2026-12-18 21:22:23.750", hovered,
         [&] {
             const Rectangle list = dropDown();
             const int row = list.Height * (2 * hovered + 1) / (2 * static_cast<int>(std::size(PresetItems)));
             session.Keyboard.MoveTo({list.X + list.Width / 2, list.Y + row});
             session.Keyboard.MoveTo({list.X + list.Width / 2 + 2, list.Y + row + 1});
             Sleep(0.3);
             session.Keyboard.Key("Return");
         }},
        {"return-after-a-step", "2026-12-18 18:00:01.000", FirstPreset + 1,
         [&] {
             dropDown();
             session.Keyboard.Key("Down");
             ExpectPicture(
                 session.X, session.Window->MainWindow(),
                 ca3test::FirstRunPicture(FrozenClock("2026-12-18 18:00:01.000").MillisecondsSinceMidnight(),
                                          FirstPreset + 1),
                 "step");
             session.Keyboard.Key("Return");
         }},
        {"alt-r", "2026-12-18 04:05:06.000", FirstPreset, [&] { session.Keyboard.Key("alt+r"); }},
    };
    for (const Typing& typing : typings) {
        Say("== " + std::string(typing.Name));
        session.Start(typing.Instant);
        session.Client.Listen(true);
        session.Client.Settle();
        session.Client.Events();
        session.Stain();
        typing.Type();
        const std::vector<AccessibleEvent> events =
            session.AfterRun(typing.Name, typing.Instant, typing.Preset);
        SayCounts(events);
        ExpectOneRun(typing.Name, events);
        if (typing.Preset != FirstPreset)
            Expect(!EventsOf(events, "object:property-change:accessible-name", "combo box",
                             Text(PresetItems[typing.Preset]))
                        .empty(),
                   std::string(typing.Name) + ": the list did not tell the preset picked");
        session.ReadTree();
        session.RunNode(); // still named by its caption
        session.Client.Unlisten();
        session.Window->CloseAndExpectSuccess();
    }
}

// The names of the items of the context menu that a right click on a point
// of the window opens, as a screen reader reads them once it has heard of the
// menu (an item's key after a tab left out); the menu is closed again. The
// client must be listening.
std::vector<std::string> ContextMenuItems(Session& session, Point client)
{
    session.Keyboard.ClickAt(session.Window->ToScreen(client), 3);
    if (!WaitFor(10, std::chrono::milliseconds(10),
                 [&] { return session.Window->OtherWindow().has_value(); }))
        throw Failure("no context menu opened");
    std::vector<std::string> items;
    if (!WaitFor(10, std::chrono::milliseconds(50), [&] {
            items.clear();
            for (const auto& [role, name] : session.Client.PopupMenuItems())
                if (role == "menu item")
                    items.push_back(name.substr(0, name.find('\t')));
            return !items.empty();
        }))
        throw Failure("no menu items");
    // Closed by a click beside it, on the picture, which does nothing, not by
    // Escape: Qt 6.4's accessibility bridge holds a copy of each key event
    // until the registry has answered, then posts it to its target, but never
    // frees one whose target has gone meanwhile, as the menu has once Escape's
    // press has closed it, and LeakSanitizer reports that release's copy
    // (QSpiApplicationAdaptor::notifyKeyboardListenerCallback in Qt 6.4.2;
    // check whether it deletes such an event before going back to Escape).
    session.Keyboard.ClickAt(
        session.Window->ToScreen({PictureArea.Bounds.Left + 10, PictureArea.Bounds.Top + 10}));
    if (!WaitFor(10, std::chrono::milliseconds(10),
                 [&] { return !session.Window->OtherWindow().has_value(); }))
        throw Failure("the context menu did not close");
    return items;
}

// Qt's own texts follow the user's language, the form's do not: for each
// locale the items of both fields' context menus, as a screen reader reads
// them, are those of Qt's translation, and the window looks exactly as it
// does in the C locale, its captions, texts and layout included (a
// right-to-left language does not turn it around).
void ToolkitLanguage(const Options& options)
{
    struct Language {
        const char* Locale; // LANG; no other locale variable is set
        std::vector<std::string> Items;
    };
    const std::vector<Language> languages{
        {"C", {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}},
        {"de_DE.UTF-8",
         {"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
          "Alles auswählen"}},
        {"ar_EG.UTF-8", {"تراجع", "أعد", "قصّ", "انسخ", "ألصق", "احذف", "حدّد الكلّ"}},
    };
    const TFormDescription& form = Form1Description.Form1;
    const Rectangle client{0, 0, form.ClientWidth, form.ClientHeight};
    const std::vector<std::pair<const char*, Point>> fields{
        {"the generation box", layout::Centre(GenerationBox.Bounds)},
        {"the preset list's field", layout::PresetText},
    };
    Session session(options);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        UnsetVariable(session.Variables, variable);
    std::optional<Picture> inC;
    for (const Language& language : languages) {
        Say("== LANG=" + std::string(language.Locale));
        SetVariable(session.Variables, "LANG", language.Locale);
        // The pointer off the window, which is then seen with no control under it.
        session.Keyboard.MoveTo({0, 0});
        session.Start("2026-12-18 10:00:00");
        session.Client.Listen();
        std::optional<Picture> look;
        if (!WaitUntilStill(session.X, session.Window->MainWindow(), 0.5, 30) ||
            !(look = session.X.Grab(session.Window->MainWindow(), client)))
            throw Failure("the window cannot be read");
        if (!inC)
            inC = look;
        else if (const std::optional<std::string> differences = ca3test::Differences(*look, *inC)) {
            look->Save(std::string(language.Locale) + ".png");
            inC->Save("C.png");
            throw Failure("in " + std::string(language.Locale) +
                          " the window does not look as in C: " + *differences);
        }
        for (const auto& [field, point] : fields) {
            const std::vector<std::string> items = ContextMenuItems(session, point);
            const auto quoted = [](const std::vector<std::string>& names) {
                std::string line;
                for (const std::string& name : names)
                    line += " \"" + name + "\"";
                return line;
            };
            Say(std::string(field) + "'s context menu:" + quoted(items));
            if (items != language.Items)
                throw Failure(std::string(field) + "'s context menu is not in the language of " +
                              language.Locale + ": not" + quoted(language.Items));
        }
        session.Window->CloseAndExpectSuccess();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunCases("a11y", argc, argv,
                    {
                        {"tree", Tree},
                        {"run-by-action", RunByAction},
                        {"picks", Picks},
                        {"field-text-of-no-item", FieldTextOfNoItem},
                        {"keys", Keys},
                        {"toolkit-language", ToolkitLanguage},
                    });
}
