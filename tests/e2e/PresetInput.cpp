// End-to-end tests of the input that reaches the viewer through Qt's own
// handling and may start a run there: every item of both fields' context
// menus, by key and by mouse; the editing shortcuts Qt binds in a line edit;
// text dropped on either field from another program; the middle click that
// pastes the primary selection; the dropped-down list and its keys; the
// wheel over the list; and an edit during a run started by Down on the
// closed list. The built viewer runs in a private X server under a frozen
// clock and gets real input through XTest; its picture is read back and
// compared with the engine's for the preset each run reads. Every case
// goes through the tables the window tests go through (InputTables.h).
//
//   ca3_e2e_input --list
//   ca3_e2e_input CASE --viewer CA3 --helper CA3_STORM_HELPER
//
// The helper is the storm's other application: it owns the clipboard, the
// primary selection and the window text is dragged out of.

// Qt's headers come before Xlib's, whose macros they would trip over.
#include "InputTables.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>

#include "Driver.h"
#include "Input.h"
#include "Options.h"
#include "PrivateDisplay.h"
#include "RunOnScreen.h"
#include "Slowdown.h"
#include "Viewer.h"
#include "XConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace xdriver;
using namespace inputtables;

namespace {

const FrozenClock TheClock("2026-12-18 10:20:30.400");
// How long an input that starts no run is given to show one.
constexpr double NoRunBound = 0.6;
// How long the picture must stand still before a row's own input.
constexpr double SettleTime = 0.3;

// The driver's own Qt, on the viewer's X server in the viewer's environment:
// it has the key bindings and the primary selection that the viewer's Qt
// has, and lays out a line edit's context menu as the viewer's does.
class DriverQt {
public:
    DriverQt()
    {
        qputenv("QT_QPA_PLATFORM", "xcb");
        const std::filesystem::path runtime = std::filesystem::absolute("driver-runtime");
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    }

private:
    int FArgc = 1;
    char FName[16] = "ca3_e2e_input";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

// The context menu of a line edit as Qt lays it out: each item's text and
// place inside the menu's window, and the colour of the item under the
// highlight.
struct MenuLayout {
    struct Item {
        QString Text;
        QRect Place;
    };
    QSize Size;
    std::vector<Item> Items;
    TColor Highlight = 0;
};

MenuLayout LineEditMenuLayout()
{
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    menu->ensurePolished();
    MenuLayout layout;
    layout.Size = menu->sizeHint();
    const QColor highlight = menu->palette().color(QPalette::Active, QPalette::Highlight);
    layout.Highlight = static_cast<TColor>(highlight.red() | highlight.green() << 8 | highlight.blue() << 16);
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            layout.Items.push_back({action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')),
                                    menu->actionGeometry(action)});
    return layout;
}

std::string Text(const QString& text)
{
    return text.toStdString();
}

// The X key for a key of Qt's, with its modifiers first.
std::string Chord(QKeyCombination key)
{
    std::string chord;
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        chord += "ctrl+";
    if (modifiers & Qt::ShiftModifier)
        chord += "shift+";
    if (modifiers & Qt::AltModifier)
        chord += "alt+";
    const Qt::Key code = key.key();
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
        return chord + static_cast<char>('a' + (code - Qt::Key_A));
    struct Name {
        Qt::Key Key;
        const char* Symbol;
    };
    static constexpr Name Names[] = {
        {Qt::Key_Home, "Home"},      {Qt::Key_End, "End"},       {Qt::Key_Left, "Left"},
        {Qt::Key_Right, "Right"},    {Qt::Key_Up, "Up"},         {Qt::Key_Down, "Down"},
        {Qt::Key_PageUp, "Prior"},   {Qt::Key_PageDown, "Next"}, {Qt::Key_Backspace, "BackSpace"},
        {Qt::Key_Delete, "Delete"},  {Qt::Key_Insert, "Insert"}, {Qt::Key_Return, "Return"},
        {Qt::Key_Enter, "KP_Enter"}, {Qt::Key_Escape, "Escape"}, {Qt::Key_F4, "F4"},
        {Qt::Key_Tab, "Tab"},        {Qt::Key_Space, "space"},
    };
    for (const Name& name : Names)
        if (name.Key == code)
            return chord + name.Symbol;
    throw Failure("no X key for " + Text(QKeySequence(key).toString()));
}

std::string Escaped(const QString& text)
{
    std::string escaped;
    for (const char c : Text(text))
        escaped += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// The storm's helper: another program that owns the clipboard, the primary
// selection and a window text is dragged out of.
class OtherProgram {
public:
    OtherProgram(const XConnection& x, const std::string& program)
    {
        const Point screen = x.ScreenSize();
        ProcessSpec spec;
        spec.Program = program;
        spec.Arguments = {"--x", std::to_string(screen.X - 160), "--y", std::to_string(screen.Y - 100)};
        spec.Pipes = true;
        spec.Errors = "helper.err";
        SetVariable(spec.Variables, "ASAN_OPTIONS", "detect_leaks=0");
        SetVariable(spec.Variables, "XDG_RUNTIME_DIR", std::filesystem::absolute("runtime"));
        std::filesystem::create_directories("runtime");
        std::filesystem::permissions("runtime", std::filesystem::perms::owner_all);
        FProcess = std::make_unique<Process>(spec);
    }

    void Clipboard(const QString& text) { Ask("clipboard", text); }
    void Primary(const QString& text) { Ask("primary", text); }
    // Where to press to drag the text out; during that drag, the helper
    // tells when the window under the pointer accepts the drop.
    Point DragSource(const QString& text)
    {
        Point source;
        const std::string answer = Ask("drag-telling", text);
        if (std::sscanf(answer.c_str(), "ready %d %d", &source.X, &source.Y) != 2)
            throw Failure("the helper offers no drag: " + answer);
        return source;
    }

    bool Accepted(double seconds)
    {
        return FProcess->ReadLine(seconds) == std::optional<std::string>("accepted");
    }
    // Once the drag is over and its drop message is with the X server;
    // what it told of the drag before is passed over.
    void Dropped(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const double left =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            const std::optional<std::string> line = FProcess->ReadLine(std::max(left, 0.0));
            if (line == std::optional<std::string>("dropped"))
                return;
            if (!line)
                throw Failure("the helper did not tell the end of the drag (" + FProcess->Describe() + ")");
        }
    }

private:
    std::string Ask(const std::string& command, const QString& text)
    {
        FProcess->WriteLine(command + " " + Escaped(text));
        const std::optional<std::string> answer = FProcess->ReadLine(10);
        if (!answer)
            throw Failure("the helper did not answer " + command + " (" + FProcess->Describe() + ")");
        return *answer;
    }

    std::unique_ptr<Process> FProcess;
};

// Everything a case needs: the X server, the driver's Qt on it, a
// connection, real input, the helper.
struct Session {
    PrivateDisplay Display;
    DriverQt Qt; // after the display, which it must not outlive
    XConnection X;
    Input In{X};
    OtherProgram Helper;
    std::string Program;

    explicit Session(const Options& options)
        : Helper(X, options.Text("helper")), Program(options.Text("viewer"))
    {
    }

    // With every pass false, the viewer's window is sent its contents at
    // Qt's pace, as the program ships; with it true, at every pass of its
    // event loop (Qt's QT_QPA_UPDATE_IDLE_TIME, the wait before a window's
    // update request, set to 0), for a case that reads where a run stands
    // from the screen.
    std::unique_ptr<Viewer> Start(bool everyPass = false) const
    {
        ViewerSpec spec;
        spec.Program = Program;
        spec.Clock = TheClock;
        if (everyPass)
            SetVariable(spec.Variables, "QT_QPA_UPDATE_IDLE_TIME", "0");
        return std::make_unique<Viewer>(X, spec);
    }
};

// The Tab presses that take the keyboard focus from the Run button, where it
// starts, to a field.
int TabsFromRun(TField field)
{
    const int order = field == TField::PresetList ? Form1Description.ComboBox1.TabOrder
                                                  : Form1Description.EditGeneration.TabOrder;
    return order - Form1Description.ButtonRun.TabOrder;
}

// The viewer under test in one row of a table.
class Row {
public:
    Row(Session& session, const QString& name, bool everyPass = false)
        : FSession(session), FName(Text(name)), FViewer(session.Start(everyPass))
    {
        Say("-- " + FName);
    }

    Session& S() const { return FSession; }
    Viewer& View() { return *FViewer; }
    Window Main() const { return FViewer->MainWindow(); }
    const std::string& Name() const { return FName; }

    Point Screen(Point client) const { return FViewer->ToScreen(client); }

    // Keyboard focus from the Run button to a field, its text wholly selected.
    void FocusField(TField field) const { FSession.In.Key("Tab", TabsFromRun(field), 20); }

    void Give(const TKeystrokes& keystrokes) const
    {
        for (const TKeystroke& keystroke : keystrokes) {
            if (keystroke.Typed.isEmpty())
                FSession.In.Key(Chord(keystroke.Key));
            else
                FSession.In.Type(Text(keystroke.Typed));
        }
    }

    // Waits until no run draws; then stains the picture behind the program's
    // back, so that only a run can bring back a picture, and keeps what the
    // picture showed before for a run under no rule, which repeats it.
    void Settle()
    {
        if (!WaitUntilStill(FSession.X, Main(), SettleTime, 30))
            throw Failure("the picture never stood still");
        const std::optional<Picture> seen = FSession.X.GrabPicture(Main());
        if (!seen)
            throw Failure("the window cannot be read");
        FBefore = *seen;
        Stain(FSession.X, Main());
    }

    // The picture a run under a preset paints: the engine's for the frozen
    // clock; under no rule, every row the last one drawn before (black
    // before any run).
    Picture RunPicture(std::int32_t preset) const
    {
        if (preset >= 0)
            return ca3test::FirstRunPicture(TheClock.MillisecondsSinceMidnight(), preset);
        const int last = ca3test::PictureHeight - 1;
        Picture picture =
            ca3test::FilledPicture(ca3test::PictureWidth, ca3test::PictureHeight, StateColour[0]);
        if (FBefore.RowDrawn(last))
            for (int y = 0; y < picture.Height; ++y)
                for (int x = 0; x < picture.Width; ++x)
                    picture.Set(x, y, FBefore.At(x, last));
        return picture;
    }

    // The runs since Settle: none, or the picture of the last one.
    void ExpectRuns(const TRuns& runs, const std::string& what)
    {
        CheckAlive(what);
        if (runs.isEmpty()) {
            Sleep(NoRunBound);
            CheckAlive(what);
            if (!Stained(FSession.X, Main()))
                throw Failure(what + " started a run");
            return;
        }
        ExpectPictureOf(runs.back(), what);
        if (!WaitUntilStill(FSession.X, Main(), SettleTime, 30))
            throw Failure(what + ": the picture never stood still");
        ExpectPictureOf(runs.back(), what);
        CheckAlive(what);
    }

    // Waits for the picture of a run, and tells of a program that is gone.
    void ExpectPictureOf(std::int32_t preset, const std::string& what)
    {
        const Picture expected = RunPicture(preset);
        WaitFor(30, std::chrono::milliseconds(20), [&] {
            if (!FViewer->Program().Running())
                return true;
            const std::optional<Picture> seen = FSession.X.GrabPicture(Main());
            return seen && !ca3test::Differences(*seen, expected);
        });
        CheckAlive(what);
        try {
            ExpectPicture(FSession.X, Main(), expected, FileName(what), 0);
        } catch (const Failure& failure) {
            throw Failure(what + ": " + failure.what());
        }
    }

    void CheckAlive(const std::string& what)
    {
        if (!FViewer->Program().Running())
            throw Failure(what + ": ca3 is gone, " + FViewer->Program().Describe());
        FViewer->CheckNoSanitizerReport();
    }

    // A popup window of the viewer's, a menu or the dropped-down list.
    std::optional<Window> WaitForPopup(double seconds) const
    {
        std::optional<Window> found;
        WaitFor(seconds, std::chrono::milliseconds(2),
                [&] { return (found = FViewer->OtherWindow()).has_value(); });
        return found;
    }

    bool PopupGone(double seconds) const
    {
        return WaitFor(seconds, std::chrono::milliseconds(5), [&] { return !FViewer->OtherWindow(); });
    }

    void Close()
    {
        FViewer->CloseAndExpectSuccess();
        FViewer->CheckNoSanitizerReport();
    }

private:
    std::string FileName(const std::string& what) const
    {
        std::string name = FName + "-" + what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '-';
        return name;
    }

    Session& FSession;
    std::string FName;
    std::unique_ptr<Viewer> FViewer;
    Picture FBefore;
};

// Runs each row in a viewer of its own and goes on after a failed one;
// fails once all have run, naming the failed rows.
template <class TRow, class TRun>
void EveryRow(const std::vector<TRow>& rows, const std::function<QString(const TRow&)>& name, TRun run)
{
    std::vector<std::string> failed;
    for (const TRow& row : rows) {
        try {
            run(row);
        } catch (const Failure& failure) {
            Say("FAIL: " + Text(name(row)) + ": " + failure.what());
            failed.push_back(Text(name(row)));
        }
    }
    if (failed.empty())
        return;
    std::string names;
    for (const std::string& row : failed)
        names += "\n  " + row;
    throw Failure(std::to_string(failed.size()) + " of " + std::to_string(rows.size()) +
                  " rows failed:" + names);
}

// --- the fields' context menus ---------------------------------------------

enum class Choice { ByKey, ByMouse };

Point FieldText(TField field)
{
    return field == TField::PresetList ? layout::PresetText : layout::Centre(layout::GenerationField);
}

// The right end of a field's text area, beyond its text.
Point FieldEnd(TField field)
{
    if (field == TField::PresetList)
        return {layout::PresetTextArea.Left + layout::PresetTextArea.Width - 2, layout::PresetText.Y};
    const TBounds& box = layout::GenerationField;
    return {box.Left + box.Width - 5, box.Top + box.Height / 2};
}

// Which item of the open menu is under the highlight, if any.
std::optional<std::size_t> Highlighted(const XConnection& x, Window menu, const MenuLayout& layout)
{
    const std::optional<Picture> seen = x.Grab(menu, {0, 0, layout.Size.width(), layout.Size.height()});
    if (!seen)
        return std::nullopt;
    for (std::size_t i = 0; i < layout.Items.size(); ++i) {
        const QRect place = layout.Items[i].Place;
        int lit = 0, all = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x, ++all)
                lit += seen->Contains(x, y) && seen->At(x, y) == layout.Highlight ? 1 : 0;
        if (2 * lit > all)
            return i;
    }
    return std::nullopt;
}

// The place of an item of the open menu, laid out as a line edit's menu.
struct MenuItem {
    std::size_t Index;
    const MenuLayout::Item* Item;
    Rectangle Menu; // the menu on the screen
};

MenuItem FindMenuItem(const Session& session, Window menu, const MenuLayout& layout, const QString& item)
{
    const auto found =
        std::find_if(layout.Items.begin(), layout.Items.end(),
                     [&](const MenuLayout::Item& entry) { return entry.Text.startsWith(item); });
    if (found == layout.Items.end())
        throw Failure("the context menu has no item " + Text(item));
    const std::optional<Rectangle> geometry = session.X.Geometry(menu);
    if (!geometry)
        throw Failure("the context menu went away");
    if (geometry->Width != layout.Size.width() || geometry->Height != layout.Size.height())
        throw Failure("the context menu is " + std::to_string(geometry->Width) + " x " +
                      std::to_string(geometry->Height) + ", not laid out as a line edit's menu here (" +
                      std::to_string(layout.Size.width()) + " x " + std::to_string(layout.Size.height()) +
                      ")");
    return {static_cast<std::size_t>(found - layout.Items.begin()), &*found, *geometry};
}

// Moves the pointer onto an item of the open menu, from the item's edge,
// and waits until the menu highlights it; a click then chooses it.
void PointAtMenuItem(Session& session, Window menu, const MenuLayout& layout, const QString& item)
{
    const MenuItem target = FindMenuItem(session, menu, layout, item);
    const QPoint centre = target.Item->Place.center();
    session.In.MoveTo({target.Menu.X + centre.x(), target.Menu.Y + target.Item->Place.top() + 1});
    session.In.MoveTo({target.Menu.X + centre.x(), target.Menu.Y + centre.y()});
    if (!WaitFor(3, std::chrono::milliseconds(5),
                 [&] { return Highlighted(session.X, menu, layout) == target.Index; }))
        throw Failure("the pointer does not highlight " + Text(item) + ": it is not enabled");
}

void ChooseFromMenu(Session& session, Window menu, const MenuLayout& layout, const QString& item,
                    Choice choice)
{
    if (choice == Choice::ByMouse) {
        PointAtMenuItem(session, menu, layout, item);
        session.In.Click(1);
        return;
    }
    const std::size_t target = FindMenuItem(session, menu, layout, item).Index;
    // Down from one enabled item to the next, as far as the item.
    std::optional<std::size_t> now;
    for (std::size_t step = 0; step <= layout.Items.size() && now != target; ++step) {
        session.In.Key("Down");
        if (!WaitFor(3, std::chrono::milliseconds(5), [&] {
                const std::optional<std::size_t> seen = Highlighted(session.X, menu, layout);
                if (!seen || seen == now)
                    return false;
                now = seen;
                return true;
            }))
            break;
    }
    if (now != target)
        throw Failure("Down never reaches " + Text(item) + ": it is not enabled");
    session.In.Key("Return");
}

void ContextMenus(const Options& options, TField field, Choice choice)
{
    Session session(options);
    const MenuLayout menuLayout = LineEditMenuLayout();
    std::vector<TMenuRow> rows;
    for (const TMenuRow& row : ContextMenuRows())
        if (row.Field == field)
            rows.push_back(row);
    EveryRow<TMenuRow>(
        rows, [](const TMenuRow& row) { return NameOf(row); },
        [&](const TMenuRow& menuRow) {
            Row row(session, NameOf(menuRow) + (choice == Choice::ByKey ? ", key" : ", mouse"));
            session.Helper.Clipboard(QString::fromLatin1(MenuClipboard));
            row.FocusField(field);
            row.Give(menuRow.Before);
            row.Settle();
            session.In.ClickAt(row.Screen(FieldText(field)), 3);
            const std::optional<Window> menu = row.WaitForPopup(10);
            if (!menu)
                throw Failure("no context menu opened");
            ChooseFromMenu(session, *menu, menuLayout, menuRow.Item, choice);
            if (!row.PopupGone(10))
                throw Failure("the menu stays open");
            row.ExpectRuns(menuRow.Runs, "the item");
            row.Close();
        });
}

// --- shortcuts, drops and middle clicks --------------------------------------

// Text dragged out of the helper's window onto the right end of a field,
// until the field accepts it; a release of the button then drops it there.
// The source asks the window under the pointer again after each move, so
// the pointer stirs until then. Returns where the drag started.
Point DragOver(Session& session, const Row& row, TField field, const QString& text)
{
    const Point source = session.Helper.DragSource(text);
    const Point target = row.Screen(FieldEnd(field));
    session.In.MoveTo(source);
    session.In.Press(1);
    constexpr int Steps = 5;
    for (int step = 1; step <= Steps; ++step) {
        Sleep(0.005);
        session.In.MoveTo({source.X + (target.X - source.X) * step / Steps,
                           source.Y + (target.Y - source.Y) * step / Steps});
    }
    bool accepted = false;
    for (int stir = 0; stir < 1000 && !accepted; ++stir) {
        accepted = session.Helper.Accepted(0.01);
        session.In.MoveTo({target.X, target.Y + stir % 2});
    }
    if (!accepted) {
        session.In.Release(1);
        session.Helper.Dropped(10);
        throw Failure("the field never accepted the dragged text");
    }
    return source;
}

void DropText(Session& session, const Row& row, TField field, const QString& text)
{
    DragOver(session, row, field, text);
    session.In.Release(1);
    session.Helper.Dropped(10);
}

void MiddleClick(Session& session, const Row& row, TField field, const QString& selection)
{
    session.Helper.Primary(selection);
    session.In.ClickAt(row.Screen(FieldEnd(field)), 2);
}

void EditInput(const Options& options, TField field)
{
    Session session(options);
    std::vector<TEditRow> rows;
    for (const TEditRow& row : ShortcutDropAndMiddleClickRows())
        if (row.Field == field)
            rows.push_back(row);
    EveryRow<TEditRow>(
        rows, [](const TEditRow& row) { return row.Name; },
        [&](const TEditRow& editRow) {
            Row row(session, editRow.Name);
            session.Helper.Clipboard(QString::fromLatin1(MenuClipboard));
            row.FocusField(field);
            row.Give(editRow.Before);
            row.Settle();
            switch (editRow.Input.Kind) {
            case TEditInput::TKind::Keys:
                row.Give(editRow.Input.Keys);
                break;
            case TEditInput::TKind::Drop:
                DropText(session, row, field, editRow.Input.Text);
                break;
            case TEditInput::TKind::MiddleClick:
                MiddleClick(session, row, field, editRow.Input.Text);
                break;
            }
            row.ExpectRuns(editRow.Runs, "the input");
            row.Close();
        });
}

// --- the dropped-down list and the wheel -------------------------------------

// Away from the window, so that a list that drops down does not open under it.
void ParkPointer(const Session& session)
{
    const Point screen = session.X.ScreenSize();
    session.In.MoveTo({screen.X - 300, 20});
}

Rectangle ListGeometry(const Row& row)
{
    const std::optional<Window> popup = row.WaitForPopup(10);
    const std::optional<Rectangle> list = popup ? row.S().X.Geometry(*popup) : std::nullopt;
    if (!list)
        throw Failure("the list is not dropped down");
    return *list;
}

// The middle of an item of the dropped-down list on the screen.
Point ListItem(const Rectangle& list, int item)
{
    return {list.X + list.Width / 2, list.Y + list.Height * (2 * item + 1) / (2 * layout::PresetCount)};
}

// Moves the pointer onto an item of the open list, from the item's edge, and
// gives the list time to follow it with its highlight.
void PointAt(const Row& row, int item)
{
    const Rectangle list = ListGeometry(row);
    const Point middle = ListItem(list, item);
    row.S().In.MoveTo({middle.X, middle.Y - list.Height / (2 * layout::PresetCount) + 1});
    row.S().In.MoveTo(middle);
    Sleep(0.2);
}

// Opens the list with its arrow and clicks an item.
void PickByMouse(const Row& row, int item)
{
    row.S().In.ClickAt(row.Screen(layout::PresetArrow));
    row.S().In.ClickAt(ListItem(ListGeometry(row), item));
    if (!row.PopupGone(10))
        throw Failure("the list stays open after a pick");
}

bool EndToEndAction(const TListAction& action)
{
    return action.Kind != TListAction::TKind::PressThroughRelay &&
           action.Kind != TListAction::TKind::PressTwice;
}

// The rows of the dropped-down list that real input can give: keys the
// accessibility bridge delivers twice are the window tests' alone.
std::vector<TListRow> EndToEndListRows()
{
    std::vector<TListRow> rows;
    for (const TListRow& row : DroppedDownListRows())
        if (std::all_of(row.Steps.begin(), row.Steps.end(),
                        [](const TListStep& step) { return EndToEndAction(step.Action); }))
            rows.push_back(row);
    return rows;
}

// One row of the dropped-down list, with the item it leaves selected checked
// by a run afterwards.
void DroppedDownList(const Options& options, const TListRow& listRow)
{
    Session session(options);
    Row row(session, listRow.Name);
    ParkPointer(session);
    row.FocusField(TField::PresetList);
    row.Settle();
    for (const TListStep& step : listRow.Steps) {
        const std::string what = Text(Describe(step.Action));
        switch (step.Action.Kind) {
        case TListAction::TKind::Open:
            ParkPointer(session);
            session.In.Key(Chord(step.Action.Key));
            break;
        case TListAction::TKind::Press:
            session.In.Key(Chord(step.Action.Key));
            break;
        case TListAction::TKind::PointAt:
            PointAt(row, step.Action.Row);
            break;
        case TListAction::TKind::Click:
            PointAt(row, step.Action.Row);
            session.In.Click(1);
            break;
        case TListAction::TKind::PressThroughRelay:
        case TListAction::TKind::PressTwice:
            throw Failure(what + ": not real input");
        }
        if (step.Open ? !row.WaitForPopup(10) : !row.PopupGone(10))
            throw Failure(what + ": the list is " + (step.Open ? "not dropped down" : "still dropped down"));
        row.ExpectRuns(step.Runs, what);
        row.Settle();
    }
    session.In.ClickAt(row.Screen(layout::Centre(layout::RunButton)));
    row.ExpectRuns({static_cast<std::int32_t>(listRow.Steps.back().ItemIndex)}, "Run afterwards");
    row.Close();
}

void Wheel(const Options& options)
{
    Session session(options);
    EveryRow<TWheelRow>(
        WheelRows(), [](const TWheelRow& row) { return row.Name; },
        [&](const TWheelRow& wheelRow) {
            Row row(session, wheelRow.Name);
            // A pick leaves the focus on the list, Shift+Tab takes it back to Run.
            if (wheelRow.StartIndex != 0)
                PickByMouse(row, wheelRow.StartIndex);
            else if (wheelRow.Focused)
                row.FocusField(TField::PresetList);
            if (!wheelRow.Focused && wheelRow.StartIndex != 0)
                session.In.Key("shift+Tab", TabsFromRun(TField::PresetList), 20);
            row.Settle();
            session.In.MoveTo(row.Screen(layout::PresetText));
            for (const int notch : wheelRow.Notches) {
                session.In.Click(notch > 0 ? 4 : 5);
                Sleep(0.03);
            }
            row.ExpectRuns(wheelRow.Runs, "the wheel");
            row.Settle();
            // The item it is left on, and where the focus is: Space on the
            // unfocused list's Run button, a click on Run after the focused one.
            if (wheelRow.Focused)
                session.In.ClickAt(row.Screen(layout::Centre(layout::RunButton)));
            else
                session.In.Key("space");
            row.ExpectRuns({static_cast<std::int32_t>(wheelRow.ItemIndex)}, "Run afterwards");
            row.Close();
        });
}

// --- an edit during a run started by Down ------------------------------------

// Down on the closed list at this item starts a run under Red Ice, whose
// rows, by its chance of decay, do not repeat.
constexpr int DownFrom = CellRule::RedIcePreset - 1;
// The edit is begun once the run has drawn this row, and made before it has
// drawn the other: a stopped program may have computed a slice of rows more
// than its screen shows, and the older run must still be drawing then.
constexpr int EditAfterRow = 20;
constexpr int EditBeforeRow = ca3test::PictureHeight / 2;
// The older run goes on for a few rows after the edit, until Qt's reader
// thread has handed the input on (a dozen on a machine loaded with a CPU
// burner for every processor); a run started only once it is over lets it
// draw every row that is left.
constexpr int RowsBeforeTheEditIsTaken = 100;
// Text that names no item: the edit's run then reads no rule and repeats the
// row the older run computed last, which tells where that one was stopped.
const QString EditText = QStringLiteral("Roots");

// An edit is given in two parts: first what changes no text, some of which
// needs the program running (a menu opened and its item under the pointer,
// text dragged over the field until it accepts it), then the input that
// makes the edit, with the program stopped in the middle of the run.
struct EditInProgress {
    TFieldEdit Edit;
    Point DragSource; // where a drag began
};

EditInProgress BeginEdit(Session& session, const Row& row, TFieldEdit edit, const MenuLayout& menuLayout)
{
    EditInProgress begun{edit, {}};
    switch (edit) {
    case TFieldEdit::Typing:
        session.In.Key("End");
        break;
    case TFieldEdit::Delete:
        session.In.Key("Home");
        break;
    case TFieldEdit::PasteKey:
        session.In.Key("ctrl+a");
        break;
    case TFieldEdit::PasteMenu: {
        session.In.ClickAt(row.Screen(FieldText(TField::PresetList)), 3);
        const std::optional<Window> menu = row.WaitForPopup(10);
        if (!menu)
            throw Failure("no context menu opened");
        PointAtMenuItem(session, *menu, menuLayout, QStringLiteral("Paste"));
        break;
    }
    case TFieldEdit::Drop:
        begun.DragSource = DragOver(session, row, TField::PresetList, EditText);
        break;
    case TFieldEdit::Backspace:
    case TFieldEdit::MiddleClick:
        break;
    }
    return begun;
}

void FinishEdit(Session& session, const Row& row, const EditInProgress& begun)
{
    switch (begun.Edit) {
    case TFieldEdit::Typing:
        session.In.Key("x");
        break;
    case TFieldEdit::Backspace:
        session.In.Key("BackSpace");
        break;
    case TFieldEdit::Delete:
        session.In.Key("Delete");
        break;
    case TFieldEdit::PasteKey:
        session.In.Key("ctrl+v");
        break;
    case TFieldEdit::PasteMenu:
        session.In.Click(1);
        break;
    case TFieldEdit::MiddleClick:
        session.In.ClickAt(row.Screen(FieldEnd(TField::PresetList)), 2);
        break;
    case TFieldEdit::Drop:
        // The target is told of the drop by the helper: it is to find that
        // waiting too when it goes on.
        session.In.Release(1);
        session.Helper.Dropped(10);
        break;
    }
}

// What an edit begun and not made leaves undone: the menu is closed, the
// dragged text is let go over its own window, which takes no drop, and the
// keyboard goes back from that window, which took it with the press.
void AbandonEdit(Session& session, const Row& row, const EditInProgress& begun)
{
    if (begun.Edit == TFieldEdit::PasteMenu) {
        session.In.Key("Escape");
        if (!row.PopupGone(10))
            throw Failure("Escape did not close the menu");
    } else if (begun.Edit == TFieldEdit::Drop) {
        session.In.MoveTo(begun.DragSource);
        session.In.Release(1);
        session.Helper.Dropped(10);
        if (!session.X.Focus(row.Main()))
            throw Failure("the window does not take the keyboard focus back");
    }
}

// Where the older run stands is read from the screen, with the viewer
// stopped; so its window is sent its contents at every pass of its event
// loop. At Qt's pace, a few milliseconds apart, the screen shows the frame
// sent at the start of the slice before a stop, and a loaded machine, on
// which SIGSTOP takes up to a scheduler tick, lets the program compute
// hundreds of rows more, or finish the run, before it stops. The pace itself
// is what ca3_e2e_screen reads; here it is the edit during a run.
void EditDuringDownRun(const Options& options)
{
    Session session(options);
    const MenuLayout menuLayout = LineEditMenuLayout();
    const Picture older = ca3test::FirstRunPicture(TheClock.MillisecondsSinceMidnight(), DownFrom + 1);
    const auto olderRow = [&older](int y) {
        const auto start = older.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * older.Width;
        return std::vector<TColor>(start, start + older.Width);
    };
    const int last = ca3test::PictureHeight - 1;
    for (int y = EditAfterRow; y < last; ++y)
        if (olderRow(y) == olderRow(last))
            throw Failure("the older run's row " + std::to_string(y) +
                          " is its last row again, which the test cannot tell apart");

    EveryRow<TFieldEditRow>(
        FieldEditRows(), [](const TFieldEditRow& edit) { return QString::fromLatin1(edit.Name); },
        [&](const TFieldEditRow& edit) {
            Row row(session, QStringLiteral("%1 during a run started by Down").arg(edit.Name), true);
            PickByMouse(row, DownFrom);
            session.Helper.Clipboard(EditText);
            session.Helper.Primary(EditText);
            int drawn = 0; // rows of the older run on the screen when the edit was made
            {
                // The program is stopped once the screen shows the first row,
                // goes on slowed while the edit is begun, and is stopped
                // again, before the second row, for the input that makes the
                // edit. A run that was past either first is made again after
                // Up, which goes back to the item before with a run of its
                // own.
                std::unique_ptr<Slowdown> slowdown;
                std::optional<EditInProgress> begun;
                StopInSomeRun(
                    [&](int run) {
                        slowdown.reset();
                        if (run > 1)
                            session.In.Key("Up");
                        row.Settle();
                        slowdown = std::make_unique<Slowdown>(row.View().Program(), FineSlice);
                        session.In.Key("Down");
                        const auto reached = [&] { return RunReached(session.X, row.Main(), EditAfterRow); };
                        if (const Seen seen = slowdown->StopWhere(reached); seen != Seen::At)
                            return seen;
                        slowdown->Resume();
                        begun = BeginEdit(session, row, edit.Edit, menuLayout);
                        const Seen seen = slowdown->StopWhere([&] {
                            if (reached() != Seen::At)
                                return Seen::Over;
                            return RunReached(session.X, row.Main(), EditBeforeRow) == Seen::Before
                                       ? Seen::At
                                       : Seen::Over;
                        });
                        if (seen != Seen::At) {
                            slowdown.reset();
                            AbandonEdit(session, row, *begun);
                        }
                        return seen;
                    },
                    "Down started no run",
                    "the run was past row " + std::to_string(EditBeforeRow) + ", or over, before the edit");
                const std::optional<Picture> now = session.X.GrabPicture(row.Main());
                drawn = now ? now->FirstRowNotDrawn().value_or(ca3test::PictureHeight) : 0;
                if (!now || !Stopped(row.View().Program().Pid()) || drawn > last)
                    throw Failure("the program is not stopped in the middle of the run for the edit");
                FinishEdit(session, row, *begun);
                // The edit's run starts at once: a stop shows its erase or
                // its first row before one shows the older run gone on by
                // more than a few rows. (A start put off until the older
                // run's end would leave the same picture in the end: under no
                // rule the older run draws on with the row it computed last.)
                const auto firstRow = [](const Picture& picture) {
                    return std::vector<TColor>(picture.Pixels.begin(),
                                               picture.Pixels.begin() + picture.Width);
                };
                int further = drawn;
                const Seen started = slowdown->StopWhere([&] {
                    const std::optional<Picture> seen = session.X.GrabPicture(row.Main());
                    if (!seen)
                        return Seen::Before;
                    if (firstRow(*seen) != firstRow(*now))
                        return Seen::At;
                    further = seen->FirstRowNotDrawn().value_or(ca3test::PictureHeight);
                    return further > drawn + RowsBeforeTheEditIsTaken ? Seen::Over : Seen::Before;
                });
                if (started == Seen::Over)
                    throw Failure("the older run drew on to row " + std::to_string(further) +
                                  " after the edit was made at row " + std::to_string(drawn) +
                                  ": the edit started no run at once");
                if (started == Seen::Before)
                    throw Failure("the edit started no run");
                slowdown.reset();
                if (!WaitUntilStill(session.X, row.Main(), 1, 60))
                    throw Failure("the picture never stood still");
            }
            row.CheckAlive("the edit");
            const std::optional<Picture> after = session.X.GrabPicture(row.Main());
            if (!after)
                throw Failure("the window cannot be read");
            // The edit's run, under no rule, repeats in every row the row the
            // older run computed last before the edit stopped it.
            const std::vector<TColor> first(after->Pixels.begin(), after->Pixels.begin() + after->Width);
            bool repeated = true;
            for (int y = 1; y <= last && repeated; ++y)
                repeated = std::equal(first.begin(), first.end(),
                                      after->Pixels.begin() + static_cast<std::ptrdiff_t>(y) * after->Width);
            std::optional<int> stopped;
            for (int y = 0; y <= last && repeated && !stopped; ++y)
                if (olderRow(y) == first)
                    stopped = y;
            if (!stopped) {
                after->Save("edit-during-run-actual.png");
                throw Failure("the picture (edit-during-run-actual.png) is not a run under no rule after the "
                              "older run");
            }
            if (*stopped == last)
                throw Failure("the edit's run started only once the older run had drawn its last row (the "
                              "edit was made with " +
                              std::to_string(drawn) + " rows drawn)");
            if (*stopped + 1 < drawn)
                throw Failure("the older run stopped after row " + std::to_string(*stopped) +
                              ", before the edit was made at row " + std::to_string(drawn));
            Say("the edit was made with " + std::to_string(drawn) +
                " rows drawn; the older run stopped after row " + std::to_string(*stopped));
            row.Close();
        });
}

// A case's name made of a row's: "Escape keeps the last stepped item" gives
// "escape-keeps-the-last-stepped-item".
std::string CaseName(const QString& row)
{
    std::string name;
    for (const char c : Text(row.toLower()))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '-')
            name += '-';
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Case> cases{
        {"context-menu-preset-list-by-key",
         [](const Options& o) { ContextMenus(o, TField::PresetList, Choice::ByKey); }},
        {"context-menu-preset-list-by-mouse",
         [](const Options& o) { ContextMenus(o, TField::PresetList, Choice::ByMouse); }},
        {"context-menu-generation-box-by-key",
         [](const Options& o) { ContextMenus(o, TField::GenerationBox, Choice::ByKey); }},
        {"context-menu-generation-box-by-mouse",
         [](const Options& o) { ContextMenus(o, TField::GenerationBox, Choice::ByMouse); }},
        {"edits-preset-list", [](const Options& o) { EditInput(o, TField::PresetList); }},
        {"edits-generation-box", [](const Options& o) { EditInput(o, TField::GenerationBox); }},
        {"wheel", Wheel},
        {"edit-during-down-run", EditDuringDownRun},
    };
    // A case for each row of the dropped-down list, each long.
    for (const TListRow& row : EndToEndListRows())
        cases.push_back({"dropped-down-list-" + CaseName(row.Name),
                         [row](const Options& options) { DroppedDownList(options, row); }});
    return RunCases("e2e-input", argc, argv, cases);
}
