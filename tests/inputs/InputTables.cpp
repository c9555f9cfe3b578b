/*
 * Builds tables of user input for two text fields, a preset list and a generation box, with the
 * runs and the text expected after each input. Small helpers wrap keys, drops, clicks and list
 * actions into values for the rows. In the editing tables, keystrokes first bring a field into the
 * wanted state, then one menu item or input is tried. Their expectations rest on a common start:
 * the list shows " Shrubs" and the box "    Generation", each with its text selected, and the
 * clipboard holds " Gravel". Nothing here performs the input; NameOf and Describe only supply
 * readable labels.
 */
#include "InputTables.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>

namespace inputtables {

namespace {

// Runs are listed as preset numbers, in order, so an empty list means the input must not start
// one.
const TRuns NoRun;
// One run with preset -1, expected when the list's text is changed to something that names no
// item.
const TRuns NoPreset{-1};

// Whether the platform's key bindings give a line edit's action this key.
bool Binds(QKeySequence::StandardKey action, QKeyCombination key)
{
    // keyBindings gives an empty list for an action the platform leaves unbound, and the answer is
    // then false.
    return QKeySequence::keyBindings(action).contains(QKeySequence(key));
}

// Takes the first list by value, so the caller's list stays as it was and can serve in several
// rows.
TKeystrokes Then(TKeystrokes first, const TKeystrokes& second)
{
    first.append(second);
    return first;
}

TEditInput Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {TEditInput::TKind::Keys, {Key(key, modifiers)}, {}};
}

TEditInput Dropping(const QString& text)
{
    return {TEditInput::TKind::Drop, {}, text};
}

TEditInput MiddleClicking(const QString& selection)
{
    return {TEditInput::TKind::MiddleClick, {}, selection};
}

TListAction Opening(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Row -1 fills the member that key actions do not use; pointer actions put Qt::Key_unknown in
    // the key for the same reason.
    return {TListAction::TKind::Open, key | modifiers, -1};
}

TListAction Pressing(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {TListAction::TKind::Press, key | modifiers, -1};
}

TListAction Highlighting(int row)
{
    return {TListAction::TKind::PointAt, Qt::Key_unknown, row};
}

// The tables expect a click to start a run even on the item already current, where Return would
// start none.
TListAction Clicking(int row)
{
    return {TListAction::TKind::Click, Qt::Key_unknown, row};
}

TListAction PressingThroughRelay(Qt::Key key)
{
    return {TListAction::TKind::PressThroughRelay, key, -1};
}

TListAction PressingTwice(Qt::Key key)
{
    return {TListAction::TKind::PressTwice, key, -1};
}

QString KeyText(QKeyCombination key)
{
    return QKeySequence(key).toString();
}

} // namespace

QString NameOf(TField field)
{
    return field == TField::PresetList ? QStringLiteral("preset list") : QStringLiteral("generation box");
}

TKeystroke Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Leaves Typed empty, which is how Describe tells a key press from typed text.
    return {key | modifiers, {}};
}

TKeystroke Typed(const QString& text)
{
    return {Qt::Key_unknown, text};
}

QString Describe(const TKeystroke& keystroke)
{
    return keystroke.Typed.isEmpty() ? QStringLiteral("press %1").arg(KeyText(keystroke.Key))
                                     : QStringLiteral("type \"%1\"").arg(keystroke.Typed);
}

// Each row gives the field, the keystrokes made first, the menu item, the runs expected from that
// item alone and the text left behind. In the list's Cut row " sexx" loses its selected last
// letter, and the remaining " sex" counts as item 5 despite its lower case, with the text changed
// to the item's spelling. No row for the generation box expects a run.
std::vector<TMenuRow> ContextMenuRows()
{
    const TKeystrokes nothing;
    const TKeystroke undo = Key(Qt::Key_Z, Qt::ControlModifier);
    // Home drops the selection the field starts with, so Select All has something to do.
    const TKeystroke home = Key(Qt::Key_Home);
    const TKeystroke selectLast = Key(Qt::Key_Left, Qt::ShiftModifier);
    const TField list = TField::PresetList;
    const TField box = TField::GenerationBox;
    // clang-format off
    return {
        {list, {Typed(" xy")}, "Undo", NoPreset, " x"},
        {list, {Typed(" xy"), undo}, "Redo", NoPreset, " xy"},
        {list, {Typed(" sexx"), selectLast}, "Cut", {5}, " Sex"},
        {list, nothing, "Copy", NoRun, " Shrubs"},
        {list, nothing, "Paste", {2}, " Gravel"},
        {list, nothing, "Delete", NoPreset, ""},
        {list, {home}, "Select All", NoRun, " Shrubs"},
        {box, {Typed("ab")}, "Undo", NoRun, "    Generation"},
        {box, {Typed("ab"), undo}, "Redo", NoRun, "ab"},
        {box, nothing, "Cut", NoRun, ""},
        {box, nothing, "Copy", NoRun, "    Generation"},
        {box, nothing, "Paste", NoRun, " Gravel"},
        {box, nothing, "Delete", NoRun, ""},
        {box, {home}, "Select All", NoRun, "    Generation"},
    };
    // clang-format on
}

QString NameOf(const TMenuRow& row)
{
    return NameOf(row.Field) + QStringLiteral(", ") + row.Item;
}

// Each row gives a label, the field, the preparing keystrokes, the input, the expected runs and
// the final text. The leading space belongs to an item's name: Ctrl+Delete from the start turns "
// Shrubs" into "Shrubs", which names no item and so expects a run with preset -1.
std::vector<TEditRow> ShortcutDropAndMiddleClickRows()
{
    const TKeystrokes nothing;
    const TKeystrokes typeXy{Typed(" xy")};
    const TKeystrokes typeAb{Typed("ab")};
    const TKeystrokes home{Key(Qt::Key_Home)};
    const TKeystrokes end{Key(Qt::Key_End)};
    // With the whole text selected at the start, Delete empties the field, so a dropped " Roots"
    // becomes an exact item name and expects run 4.
    const TKeystrokes clear{Key(Qt::Key_Delete)};
    const TKeystrokes undo{Key(Qt::Key_Z, Qt::ControlModifier)};
    const TField list = TField::PresetList;
    const TField box = TField::GenerationBox;
    // Where the platform binds no action to a key, the key does nothing.
    const bool redoShiftZ = Binds(QKeySequence::Redo, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
    // Where Ctrl+Y is unbound, the field stays as the undo left it, " x" in the list and "
    // Generation" in the box, and no run starts.
    const bool redoY = Binds(QKeySequence::Redo, Qt::ControlModifier | Qt::Key_Y);
    // Ctrl+K is tried with the caret at the start, so that deleting to the end of the line, where
    // bound, empties the field.
    const bool deleteK = Binds(QKeySequence::DeleteEndOfLine, Qt::ControlModifier | Qt::Key_K);
    const bool deleteU = Binds(QKeySequence::DeleteCompleteLine, Qt::ControlModifier | Qt::Key_U);
    // clang-format off
    std::vector<TEditRow> rows{
        {"preset list, Ctrl+Z", list, typeXy, Keys(Qt::Key_Z, Qt::ControlModifier), NoPreset, " x"},
        {"preset list, Ctrl+Z, nothing to undo", list, nothing, Keys(Qt::Key_Z, Qt::ControlModifier), NoRun, " Shrubs"},
        {"preset list, Ctrl+Shift+Z", list, Then(typeXy, undo), Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), redoShiftZ ? NoPreset : NoRun, redoShiftZ ? " xy" : " x"},
        {"preset list, Ctrl+Y", list, Then(typeXy, undo), Keys(Qt::Key_Y, Qt::ControlModifier), redoY ? NoPreset : NoRun, redoY ? " xy" : " x"},
        {"preset list, Ctrl+V", list, nothing, Keys(Qt::Key_V, Qt::ControlModifier), {2}, " Gravel"},
        {"preset list, Shift+Insert", list, nothing, Keys(Qt::Key_Insert, Qt::ShiftModifier), {2}, " Gravel"},
        {"preset list, Ctrl+X", list, nothing, Keys(Qt::Key_X, Qt::ControlModifier), NoPreset, ""},
        {"preset list, Shift+Delete", list, nothing, Keys(Qt::Key_Delete, Qt::ShiftModifier), NoPreset, ""},
        {"preset list, Ctrl+C", list, nothing, Keys(Qt::Key_C, Qt::ControlModifier), NoRun, " Shrubs"},
        {"preset list, Ctrl+Insert", list, nothing, Keys(Qt::Key_Insert, Qt::ControlModifier), NoRun, " Shrubs"},
        {"preset list, Ctrl+A", list, home, Keys(Qt::Key_A, Qt::ControlModifier), NoRun, " Shrubs"},
        {"preset list, Ctrl+K", list, home, Keys(Qt::Key_K, Qt::ControlModifier), deleteK ? NoPreset : NoRun, deleteK ? "" : " Shrubs"},
        {"preset list, Ctrl+U", list, end, Keys(Qt::Key_U, Qt::ControlModifier), deleteU ? NoPreset : NoRun, deleteU ? "" : " Shrubs"},
        {"preset list, Ctrl+Backspace", list, end, Keys(Qt::Key_Backspace, Qt::ControlModifier), NoPreset, " "},
        {"preset list, Ctrl+Delete", list, home, Keys(Qt::Key_Delete, Qt::ControlModifier), NoPreset, "Shrubs"},
        {"preset list, drop", list, end, Dropping("x"), NoPreset, " Shrubsx"},
        {"preset list, drop naming an item", list, clear, Dropping(" Roots"), {4}, " Roots"},
        {"generation box, Ctrl+Z", box, typeAb, Keys(Qt::Key_Z, Qt::ControlModifier), NoRun, "    Generation"},
        {"generation box, Ctrl+Shift+Z", box, Then(typeAb, undo), Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), NoRun, redoShiftZ ? "ab" : "    Generation"},
        {"generation box, Ctrl+Y", box, Then(typeAb, undo), Keys(Qt::Key_Y, Qt::ControlModifier), NoRun, redoY ? "ab" : "    Generation"},
        {"generation box, Ctrl+V", box, nothing, Keys(Qt::Key_V, Qt::ControlModifier), NoRun, " Gravel"},
        {"generation box, Shift+Insert", box, nothing, Keys(Qt::Key_Insert, Qt::ShiftModifier), NoRun, " Gravel"},
        {"generation box, Ctrl+X", box, nothing, Keys(Qt::Key_X, Qt::ControlModifier), NoRun, ""},
        {"generation box, Shift+Delete", box, nothing, Keys(Qt::Key_Delete, Qt::ShiftModifier), NoRun, ""},
        {"generation box, Ctrl+K", box, home, Keys(Qt::Key_K, Qt::ControlModifier), NoRun, deleteK ? "" : "    Generation"},
        {"generation box, Ctrl+U", box, end, Keys(Qt::Key_U, Qt::ControlModifier), NoRun, deleteU ? "" : "    Generation"},
        {"generation box, Ctrl+Backspace", box, end, Keys(Qt::Key_Backspace, Qt::ControlModifier), NoRun, "    "},
        {"generation box, drop", box, end, Dropping("x"), NoRun, "    Generationx"},
    };
    // Middle-click pasting needs a selection clipboard, which some platforms lack, so these rows
    // are added only where it exists. Asking for the clipboard requires a QGuiApplication, so the
    // table must be built after the application object.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        rows.push_back({"preset list, middle click", list, clear, MiddleClicking(" Roots"), {4}, " Roots"});
        rows.push_back({"preset list, middle click, no item", list, end, MiddleClicking("x"), NoPreset, " Shrubsx"});
        rows.push_back({"generation box, middle click", box, end, MiddleClicking("x"), NoRun, "    Generationx"});
    }
    // clang-format on
    return rows;
}

QString Describe(const TListAction& action)
{
    switch (action.Kind) {
    case TListAction::TKind::Open:
        return QStringLiteral("open with %1").arg(KeyText(action.Key));
    case TListAction::TKind::Press:
        return QStringLiteral("press %1").arg(KeyText(action.Key));
    case TListAction::TKind::PointAt:
        return QStringLiteral("point at row %1").arg(action.Row);
    case TListAction::TKind::Click:
        return QStringLiteral("click row %1").arg(action.Row);
    case TListAction::TKind::PressThroughRelay:
        return QStringLiteral("press %1 through the accessibility relay").arg(KeyText(action.Key));
    case TListAction::TKind::PressTwice:
        return QStringLiteral("press %1, then deliver it again").arg(KeyText(action.Key));
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new kind lacks a label.
    return {};
}

// Each scenario is a chain, so a step starts from the state the one before left. A step gives the
// action, the runs it must start, the shown text, the current row and whether the list is still
// open. Arrow steps start their run at once, so Return after them starts nothing. Pointing changes
// nothing by itself: after pointing at row 5 the list still shows item 0, and Return then starts
// run 5 and closes. Escape closes without a run.
std::vector<TListRow> DroppedDownListRows()
{
    // Opening must start no run and leave the current item alone, whether that is item 0 or, later
    // in the click scenario, item 4.
    const TListAction open = Opening(Qt::Key_F4);
    // clang-format off
    return {
        {"each arrow step picks its item; Return then closes", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_Down), {2}, " Gravel", 2, true},
            {Pressing(Qt::Key_Up), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_Return), NoRun, " Triblobs", 1, false},
        }},
        {"Home, End and the page keys step", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_End), {12}, " Elevators", 12, true},
            {Pressing(Qt::Key_Home), {0}, " Shrubs", 0, true},
            {Pressing(Qt::Key_PageDown), {12}, " Elevators", 12, true},
            {Pressing(Qt::Key_PageUp), {0}, " Shrubs", 0, true},
            {Pressing(Qt::Key_Enter, Qt::KeypadModifier), NoRun, " Shrubs", 0, false},
        }},
        {"no step beyond either end", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Up), NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Home), NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_End), {12}, " Elevators", 12, true},
            {Pressing(Qt::Key_Down), NoRun, " Elevators", 12, true},
            {Pressing(Qt::Key_PageDown), NoRun, " Elevators", 12, true},
            {Pressing(Qt::Key_Escape), NoRun, " Elevators", 12, false},
        }},
        {"Escape keeps the last stepped item", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_Down), {2}, " Gravel", 2, true},
            {Pressing(Qt::Key_Escape), NoRun, " Gravel", 2, false},
        }},
        {"Return without a step picks nothing", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Return), NoRun, " Shrubs", 0, false},
        }},
        {"Return picks the item under the pointer", {
            {open, NoRun, " Shrubs", 0, true},
            {Highlighting(5), NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Return), {5}, " Sex", 5, false},
        }},
        {"a click picks, also the stepped item", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Clicking(4), {4}, " Roots", 4, false},
            {open, NoRun, " Roots", 4, true},
            {Pressing(Qt::Key_Down), {5}, " Sex", 5, true},
            {Clicking(5), {5}, " Sex", 5, false},
        }},
        {"F4, Alt+Down and Alt+Up close as Return does", {
            {open, NoRun, " Shrubs", 0, true},
            {Pressing(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {Pressing(Qt::Key_F4), NoRun, " Triblobs", 1, false},
            {Opening(Qt::Key_Down, Qt::AltModifier), NoRun, " Triblobs", 1, true},
            {Highlighting(3), NoRun, " Triblobs", 1, true},
            {Pressing(Qt::Key_Up, Qt::AltModifier), {3}, " Tinsel", 3, false},
            {Opening(Qt::Key_Down, Qt::AltModifier), NoRun, " Tinsel", 3, true},
            {Pressing(Qt::Key_Down, Qt::AltModifier), NoRun, " Tinsel", 3, false},
        }},
        {"Return through the accessibility relay picks once", {
            {open, NoRun, " Shrubs", 0, true},
            {Highlighting(6), NoRun, " Shrubs", 0, true},
            {PressingThroughRelay(Qt::Key_Return), {6}, " Faults", 6, false},
        }},
        {"keys through the accessibility relay act once", {
            {open, NoRun, " Shrubs", 0, true},
            {PressingThroughRelay(Qt::Key_Down), {1}, " Triblobs", 1, true},
            {PressingThroughRelay(Qt::Key_Return), NoRun, " Triblobs", 1, false},
            {open, NoRun, " Triblobs", 1, true},
            {PressingThroughRelay(Qt::Key_Down), {2}, " Gravel", 2, true},
            {PressingThroughRelay(Qt::Key_Escape), NoRun, " Gravel", 2, false},
        }},
        {"Return delivered twice picks once", {
            {open, NoRun, " Shrubs", 0, true},
            {Highlighting(8), NoRun, " Shrubs", 0, true},
            {PressingTwice(Qt::Key_Return), {8}, " Thorns", 8, false},
        }},
    };
    // clang-format on
}

// Each row gives a label, whether the list has focus, the starting item, the wheel notches, the
// runs expected and the final item. A negative notch goes down the list. From item 12, the last,
// -1 has nowhere to go and starts nothing, then 1 moves to item 11, so 11 is the only run. Without
// focus the wheel must change nothing.
std::vector<TWheelRow> WheelRows()
{
    return {
        {"focused, down three notches", true, 0, {-1, -1, -1}, {1, 2, 3}, 3},
        {"focused, up and down", true, 5, {1, 1, -1}, {4, 3, 4}, 4},
        {"focused, beyond the ends", true, 12, {-1, 1}, {11}, 11},
        {"focused, up at the first", true, 0, {1}, NoRun, 0},
        {"unfocused, down", false, 0, {-1, -1}, NoRun, 0},
        {"unfocused, up", false, 7, {1}, NoRun, 7},
    };
}

// Pairs each way of editing a field with a label. Unlike the tables above it holds no expected
// runs or text.
std::vector<TFieldEditRow> FieldEditRows()
{
    return {
        {TFieldEdit::Typing, "typing"},
        {TFieldEdit::Backspace, "Backspace"},
        {TFieldEdit::Delete, "Delete"},
        {TFieldEdit::PasteKey, "Ctrl+V"},
        {TFieldEdit::PasteMenu, "menu Paste"},
        {TFieldEdit::MiddleClick, "middle click"},
        {TFieldEdit::Drop, "drop"},
    };
}

} // namespace inputtables
