#pragma once

// An assistive client of the AT-SPI registry, as a screen reader is one:
// atspi_client.py under Debian's /usr/bin/python3 (which has pyatspi), on
// the session bus of an AccessibilityStack, driven line by line from here.
// It reads the tree of an application, listens to every kind of event
// (reading each event's source as it comes), and acts through the
// accessibility interfaces: actions, selections, editable text.

#include "AccessibilityStack.h"
#include "Process.h"
#include "XConnection.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace xdriver {

// One object of the tree; Path names it in the client's commands.
struct AccessibleNode {
    std::string Path, Role, Name, Description;
    std::optional<Rectangle> Extents; // on the screen
    std::vector<std::string> States, Relations, Actions, Interfaces;

    bool Has(const std::vector<std::string>& list, const std::string& entry) const;
    bool HasState(const std::string& state) const { return Has(States, state); }
    bool HasInterface(const std::string& name) const { return Has(Interfaces, name); }
    int Depth() const;        // 0 for the application
    std::string Line() const; // as the tree dump shows it
};

struct AccessibleEvent {
    std::string Type; // "object:text-changed:insert", ...
    std::string SourceRole, SourceName;
    int Detail1 = 0, Detail2 = 0;
    std::string Data;
    // When the client had read its source, on steady_clock (CLOCK_MONOTONIC).
    std::chrono::steady_clock::time_point Handled;
};

class AssistiveClient {
public:
    // Throws Failure when the client does not start; its errors go to
    // folder/assistive-client.err.
    AssistiveClient(const AccessibilityStack& stack, const std::string& folder = ".");
    ~AssistiveClient();
    AssistiveClient(const AssistiveClient&) = delete;
    AssistiveClient& operator=(const AssistiveClient&) = delete;

    void WaitForApplication(const std::string& name, double seconds = 30);
    std::vector<AccessibleNode> Tree();

    void Listen(bool keys = false); // every kind of event; with keys, key presses too
    void Unlisten();
    std::vector<AccessibleEvent> Events(); // those since the last call
    // Waits until no event has come for quietMs milliseconds, counted from
    // the call on.
    void Settle(int quietMs = 500, double seconds = 30);

    void Action(const AccessibleNode& node, const std::string& name);
    void SelectRow(const AccessibleNode& table, int row);
    void SelectChild(const AccessibleNode& node, int child);
    void SetText(const AccessibleNode& node, const std::string& text);
    std::string Text(const AccessibleNode& node);
    std::string Description(const AccessibleNode& node);
    // The role and name of what the node has at a point of the screen.
    std::pair<std::string, std::string> At(const AccessibleNode& node, Point screen);
    // The role and name of each child of the newest popup menu an event came
    // from since the last call, while listening (a menu is a window the
    // application does not list); none when no such event has come.
    std::vector<std::pair<std::string, std::string>> PopupMenuItems();

    // A command as atspi_client.py takes it; its answer's lines, split into
    // fields. Throws Failure for an error or no answer within the bound.
    std::vector<std::vector<std::string>> Command(const std::vector<std::string>& words, double seconds = 60);

private:
    std::string FErrors;
    std::unique_ptr<Process> FProcess;
};

// The first node of that role and name; Failure, with the tree, when there is none.
const AccessibleNode& Find(const std::vector<AccessibleNode>& tree, const std::string& role,
                           const std::string& name);
// The node at a path, or Failure.
const AccessibleNode& At(const std::vector<AccessibleNode>& tree, const std::string& path);
// The children of a node, in order.
std::vector<const AccessibleNode*> Children(const std::vector<AccessibleNode>& tree,
                                            const AccessibleNode& parent);
// The tree as the registry lists it, a line an object, indented by depth.
std::string Dump(const std::vector<AccessibleNode>& tree);

} // namespace xdriver
