#pragma once

// What a person's input to the two fields and the preset list does: the
// runs each input starts, by the PresetIndex each run reads (-1: no item
// selected), and what the field shows afterwards. The window tests (on the
// offscreen and the X11 platform) and the end-to-end driver of the real
// window go through these same tables, each with input of its own kind.

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace inputtables {

using TRuns = QList<std::int32_t>;

enum class TField { PresetList, GenerationBox };
QString NameOf(TField field); // "preset list", "generation box"

// A key with its modifiers, or text typed with a key for each character.
struct TKeystroke {
    QKeyCombination Key = Qt::Key_unknown;
    QString Typed; // when not empty, typed instead of Key
};
using TKeystrokes = QList<TKeystroke>;

TKeystroke Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
TKeystroke Typed(const QString& text);
QString Describe(const TKeystroke& keystroke);

// ---------------------------------------------------------------------------
// Every item of a field's context menu. Each row starts from the field's
// text wholly selected and the focus on it (" Shrubs" selected in the preset
// list, "    Generation" in the generation box), with " Gravel" on the
// clipboard.

constexpr const char* MenuClipboard = " Gravel";

struct TMenuRow {
    TField Field = TField::PresetList;
    TKeystrokes Before; // given before the menu opens; their runs are not counted
    QString Item;       // the start of the item's text, without its mnemonic
    TRuns Runs;
    QString Text; // the field's text afterwards
};
std::vector<TMenuRow> ContextMenuRows();
QString NameOf(const TMenuRow& row); // "preset list, Paste"

// ---------------------------------------------------------------------------
// The editing shortcuts of a line edit, text dropped on a field and the
// middle click that pastes the primary selection. Each row starts as a menu
// row does. The key bindings and whether there is a primary selection are
// the platform's, so a QGuiApplication must exist.

struct TEditInput {
    enum class TKind { Keys, Drop, MiddleClick };
    TKind Kind = TKind::Keys;
    TKeystrokes Keys; // for Keys
    QString Text;     // dropped, or the primary selection's, at the right end of the field
};

struct TEditRow {
    QString Name;
    TField Field = TField::PresetList;
    TKeystrokes Before;
    TEditInput Input;
    TRuns Runs;
    QString Text;
};
std::vector<TEditRow> ShortcutDropAndMiddleClickRows();

// ---------------------------------------------------------------------------
// The dropped-down list: a sequence of steps, each with the runs it starts,
// the text and item afterwards and whether the list is still dropped down.
// Each row starts from " Shrubs" selected and the focus on the closed list.

struct TListAction {
    enum class TKind {
        Open,              // drops the list down with Key
        Press,             // Key
        PointAt,           // moves the pointer onto Row
        Click,             // clicks Row
        PressThroughRelay, // Key, as the accessibility bridge relays it to a listening client
        PressTwice,        // Key, delivered once more as a posted copy
    };
    TKind Kind = TKind::Press;
    QKeyCombination Key = Qt::Key_unknown;
    int Row = -1;
};
QString Describe(const TListAction& action);

struct TListStep {
    TListAction Action;
    TRuns Runs;
    QString Text;
    int ItemIndex = 0;
    bool Open = false;
};

struct TListRow {
    QString Name;
    QList<TListStep> Steps;
};
std::vector<TListRow> DroppedDownListRows();

// ---------------------------------------------------------------------------
// The wheel over the closed list: a step per notch while the list has the
// focus, nothing (the focus included) while it has not. Each row starts from
// its item selected and the focus on the list or, unfocused, on Run.

struct TWheelRow {
    QString Name;
    bool Focused = true;
    int StartIndex = 0;
    QList<int> Notches; // away from the user (up) positive, towards (down) negative
    TRuns Runs;         // for all the notches together
    int ItemIndex = 0;
};
std::vector<TWheelRow> WheelRows();

// ---------------------------------------------------------------------------
// The edits of the preset field that, made while a run is drawing, start
// their own run at once, nested in it, whatever started that one.

enum class TFieldEdit { Typing, Backspace, Delete, PasteKey, PasteMenu, MiddleClick, Drop };

struct TFieldEditRow {
    TFieldEdit Edit;
    const char* Name;
};
std::vector<TFieldEditRow> FieldEditRows();

} // namespace inputtables
