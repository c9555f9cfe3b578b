/*
 * Runs a Python child process as an AT-SPI client and talks to it over its pipes. The methods send
 * their requests through Command, which writes one line of tab-separated words and collects reply
 * lines until a lone ".". Tree and Events turn the fields of those lines into structs, and a
 * node's Path names the object again in later requests. The constructor returns once the child has
 * answered a first command. The free functions at the end search or print a tree already read and
 * do not ask the child again.
 */
#include "AssistiveClient.h"

#include "Driver.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#ifndef CA3_ATSPI_CLIENT
#error "CA3_ATSPI_CLIENT names atspi_client.py"
#endif

namespace xdriver {

namespace {

constexpr const char* DebianPython = "/usr/bin/python3"; // the one python3-pyatspi installs into

// Empty fields are kept, since callers read fields by position: "a", tab, tab, "b" gives three
// parts, and an empty text gives one empty part. For the last part end is npos, and substr then
// stops at the end of the text.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Split would turn an empty field into a list with one empty entry, so that case is caught first.
std::vector<std::string> List(const std::string& field)
{
    return field.empty() ? std::vector<std::string>{} : Split(field, ';');
}

// Once something nonempty has been joined, later empty parts keep their separator: "text" and the
// application's empty path give "text" followed by a tab, so the path is still sent as a field.
std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

// Gives 0 for text without a leading number or out of range for an int, so a caller cannot tell
// that from a real 0.
int Number(const std::string& text)
{
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

bool AccessibleNode::Has(const std::vector<std::string>& list, const std::string& entry) const
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// Counts the steps of the path: "" is 0, "3" is 1, "3/0" is 2.
int AccessibleNode::Depth() const
{
    return Path.empty() ? 0 : static_cast<int>(std::count(Path.begin(), Path.end(), '/')) + 1;
}

// Indents by two spaces for each level. Empty parts are left out, except the states, which are
// written even when there are none.
std::string AccessibleNode::Line() const
{
    std::string line = std::string(2 * Depth(), ' ') + "[" + Role + "] \"" + Name + "\"";
    if (!Description.empty())
        line += " description=\"" + Description + "\"";
    if (Extents)
        line += " @" + std::to_string(Extents->X) + "," + std::to_string(Extents->Y) + " " +
                std::to_string(Extents->Width) + "x" + std::to_string(Extents->Height);
    if (!Relations.empty())
        line += " relations=" + Join(Relations, ",");
    if (!Actions.empty())
        line += " actions=" + Join(Actions, ",");
    line += " states=" + Join(States, ",");
    return line;
}

AssistiveClient::AssistiveClient(const AccessibilityStack& stack, const std::string& folder)
    : FErrors((std::filesystem::absolute(folder) / "assistive-client.err").string())
{
    // Checked before anything is started, so a machine without this Python gives a Skip, not a
    // Failure from the first command.
    if (access(DebianPython, X_OK) != 0)
        throw Skip(std::string(DebianPython) +
                   " is not installed: the accessibility tests need Debian's python3 with "
                   "python3-pyatspi (scripts/install-deps installs it)");
    ProcessSpec spec;
    spec.Program = DebianPython;
    spec.Arguments = {CA3_ATSPI_CLIENT};
    stack.Apply(spec.Variables);
    // Whatever another Python on PATH set up is not for Debian's.
    for (const char* name : {"PYTHONHOME", "PYTHONPATH"})
        UnsetVariable(spec.Variables, name);
    // Command quotes this file when no answer comes.
    spec.Errors = FErrors;
    spec.Pipes = true;
    FProcess = std::make_unique<Process>(spec);
    // Should this throw, the destructor below does not run, and the child is left to the
    // destructor of FProcess.
    Command({"events"}); // answers once pyatspi is loaded and on the bus
}

AssistiveClient::~AssistiveClient()
{
    if (FProcess->Running()) {
        try {
            // The child may end between the check and this write. The Failure is swallowed because
            // an exception leaving a destructor would terminate the program.
            FProcess->WriteLine("quit");
        } catch (const Failure&) {
        }
        FProcess->WaitForEnd(2);
    }
}

std::vector<std::vector<std::string>> AssistiveClient::Command(const std::vector<std::string>& words,
                                                               double seconds)
{
    FProcess->WriteLine(Join(words, "\t"));
    std::vector<std::vector<std::string>> answer;
    for (;;) {
        // The bound holds for each line, not for the whole answer, so a long answer may take
        // longer in total.
        const std::optional<std::string> line = FProcess->ReadLine(seconds);
        if (!line)
            throw Failure(
                "the assistive client gave no answer to \"" + Join(words, " ") + "\" (" +
                (FProcess->Running() ? "within " + std::to_string(seconds) + " s" : FProcess->Describe()) +
                "); its errors (" + FErrors + "):\n" + Contents(FErrors));
        if (*line == ".")
            break;
        answer.push_back(Split(*line, '\t'));
    }
    // Looked at only after the closing ".", so that an error leaves no unread lines for the next
    // command to take as its own answer.
    if (!answer.empty() && !answer.front().empty() && answer.front().front() == "error")
        throw Failure("the assistive client: \"" + Join(words, " ") +
                      "\": " + (answer.front().size() > 1 ? answer.front()[1] : ""));
    return answer;
}

void AssistiveClient::WaitForApplication(const std::string& name, double seconds)
{
    // The client gets the bound itself and this side waits 10 s longer, 40 s for the default 30,
    // so that the client's own bound runs out first.
    Command({"app", name, std::to_string(seconds)}, seconds + 10);
}

std::vector<AccessibleNode> AssistiveClient::Tree()
{
    std::vector<AccessibleNode> tree;
    for (const std::vector<std::string>& fields : Command({"tree"})) {
        if (fields.size() < 10 || fields[0] != "node")
            throw Failure("the assistive client told a node strangely: " + Join(fields, " | "));
        AccessibleNode node;
        node.Path = fields[1];
        node.Role = fields[2];
        node.Name = fields[3];
        node.Description = fields[4];
        // "10,20,300,40" gives a rectangle; a field without exactly four parts, such as an empty
        // one, leaves Extents unset.
        if (const std::vector<std::string> numbers = Split(fields[5], ','); numbers.size() == 4)
            node.Extents =
                Rectangle{Number(numbers[0]), Number(numbers[1]), Number(numbers[2]), Number(numbers[3])};
        node.States = List(fields[6]);
        node.Relations = List(fields[7]);
        node.Actions = List(fields[8]);
        node.Interfaces = List(fields[9]);
        tree.push_back(std::move(node));
    }
    return tree;
}

void AssistiveClient::Listen(bool keys)
{
    Command(keys ? std::vector<std::string>{"listen", "keys"} : std::vector<std::string>{"listen"});
}

void AssistiveClient::Unlisten()
{
    Command({"unlisten"});
}

std::vector<AccessibleEvent> AssistiveClient::Events()
{
    std::vector<AccessibleEvent> events;
    for (const std::vector<std::string>& fields : Command({"events"})) {
        if (fields.size() < 8 || fields[0] != "event")
            throw Failure("the assistive client told an event strangely: " + Join(fields, " | "));
        // The client tells seconds with a fraction, taken as time since the epoch of steady_clock,
        // so Handled can be compared with steady_clock::now() here.
        const auto handled = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::stod(fields[7])));
        events.push_back({fields[1], fields[2], fields[3], Number(fields[4]), Number(fields[5]), fields[6],
                          std::chrono::steady_clock::time_point(handled)});
    }
    return events;
}

void AssistiveClient::Settle(int quietMs, double seconds)
{
    Command({"settle", std::to_string(quietMs), std::to_string(seconds)}, seconds + 10);
}

// Only the path is sent; the role and name in node are not compared with what is there now.
void AssistiveClient::Action(const AccessibleNode& node, const std::string& name)
{
    Command({"action", node.Path, name});
}

void AssistiveClient::SelectRow(const AccessibleNode& table, int row)
{
    Command({"select-row", table.Path, std::to_string(row)});
}

void AssistiveClient::SelectChild(const AccessibleNode& node, int child)
{
    Command({"select-child", node.Path, std::to_string(child)});
}

void AssistiveClient::SetText(const AccessibleNode& node, const std::string& text)
{
    Command({"set-text", node.Path, text});
}

// An answer without a second field gives an empty string, the same as an empty text.
std::string AssistiveClient::Text(const AccessibleNode& node)
{
    const auto answer = Command({"text", node.Path});
    return answer.empty() || answer.front().size() < 2 ? "" : answer.front()[1];
}

std::string AssistiveClient::Description(const AccessibleNode& node)
{
    const auto answer = Command({"description", node.Path});
    return answer.empty() || answer.front().size() < 2 ? "" : answer.front()[1];
}

// Lines with fewer than three fields are passed over, where Tree and Events would throw.
std::vector<std::pair<std::string, std::string>> AssistiveClient::PopupMenuItems()
{
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::vector<std::string>& fields : Command({"menu"}))
        if (fields.size() >= 3)
            items.emplace_back(fields[1], fields[2]);
    return items;
}

// Gives two empty strings when the answer names nothing.
std::pair<std::string, std::string> AssistiveClient::At(const AccessibleNode& node, Point screen)
{
    const auto answer = Command({"at", node.Path, std::to_string(screen.X), std::to_string(screen.Y)});
    if (answer.empty() || answer.front().size() < 3)
        return {};
    return {answer.front()[1], answer.front()[2]};
}

// The result refers into tree, so the vector must be kept in a variable for as long as the node is
// used; one passed straight from Tree() is gone after the statement.
const AccessibleNode& Find(const std::vector<AccessibleNode>& tree, const std::string& role,
                           const std::string& name)
{
    for (const AccessibleNode& node : tree)
        if (node.Role == role && node.Name == name)
            return node;
    throw Failure("no [" + role + "] \"" + name + "\" in the tree:\n" + Dump(tree));
}

const AccessibleNode& At(const std::vector<AccessibleNode>& tree, const std::string& path)
{
    for (const AccessibleNode& node : tree)
        if (node.Path == path)
            return node;
    throw Failure("no object at " + path + " in the tree:\n" + Dump(tree));
}

// The pointers are into tree and last only as long as it does, unmoved.
std::vector<const AccessibleNode*> Children(const std::vector<AccessibleNode>& tree,
                                            const AccessibleNode& parent)
{
    std::vector<const AccessibleNode*> children;
    // The closing slash keeps siblings apart: under "0/1", "0/1/4" matches and "0/12/4" does not,
    // while the depth check drops "0/1/4/0". For the application the prefix is empty and depth
    // alone decides.
    const std::string prefix = parent.Path.empty() ? "" : parent.Path + "/";
    for (const AccessibleNode& node : tree)
        if (node.Depth() == parent.Depth() + 1 && node.Path.rfind(prefix, 0) == 0)
            children.push_back(&node);
    return children;
}

// Find and At put this into their Failure, so a failed search shows what was there.
std::string Dump(const std::vector<AccessibleNode>& tree)
{
    std::string dump;
    for (const AccessibleNode& node : tree)
        dump += node.Line() + "\n";
    return dump;
}

} // namespace xdriver
