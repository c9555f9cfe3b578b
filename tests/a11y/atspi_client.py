"""An assistive client of the AT-SPI registry, driven line by line.

The accessibility drivers start it with Debian's /usr/bin/python3 (which has
pyatspi) inside their private D-Bus session, write one command a line to its
stdin and read the answer from its stdout: lines of tab-separated fields,
then a line holding only ".". A failed command answers "error<TAB>what"
instead. Objects are named by their path from the application: the indexes
of the children that lead to them, "0/2/0/3" for instance; the application
itself is "".

    app NAME SECONDS     wait until the registry lists an application NAME
                         with a window; answers "app<TAB>NAME". From then
                         on, nothing of it is cached: each read asks it
    tree                 every object of the application, depth first:
                         "node", path, role, name, description, extents
                         "x,y,w,h" on the screen, states, relations, actions
                         ("name=key binding"), interfaces; lists of several
                         are joined by ";"
    listen [keys]        registers for every kind of event, as a screen
                         reader does; each event's source is read (its name
                         and role) when it arrives; with "keys" it also
                         watches every key press and release
    unlisten             deregisters again
    events               the events since the last "events": "event", type,
                         source role, source name, detail1, detail2, data,
                         and when its source had been read (seconds of the
                         monotonic clock, CLOCK_MONOTONIC)
    settle MS SECONDS    waits until no event has come for MS milliseconds,
                         counted from the command on
    action PATH NAME     does the object's action of that name
    select-row PATH ROW  selects a row of a table (Table.addRowSelection)
    select-child PATH I  selects a child (Selection.selectChild)
    set-text PATH TEXT   sets an editable text (EditableText.setTextContents)
    text PATH            its text (Text.getText), quoted as "text<TAB>TEXT"
    description PATH     its description, as "description<TAB>TEXT"
    at PATH X Y          what the object has at a point of the screen (its
                         Component's accessible at that point), as
                         "at<TAB>ROLE<TAB>NAME"
    menu                 the children of the newest popup menu an event came
                         from since the last "menu" (a menu is a window of
                         its own, which the application does not list among
                         its children): an "item", role, name line each;
                         nothing when no such event has come
    quit
"""

import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

EVENT_CLASSES = ["object", "window", "focus", "document", "terminal"]


class Client:
    def __init__(self):
        self.app = None
        self.events = []
        self.last_event = time.monotonic()
        self.listening = False
        self.watching_keys = False
        self.menu = None

    # Events are taken as a screen reader takes them: the source is read
    # at once, which asks the application for its name and role.
    def on_event(self, event):
        try:
            role = event.source.getRoleName()
            name = event.source.name
        except Exception as error:  # the source may be gone already
            role, name = "?", "? " + str(error)
        if role == "popup menu":
            self.menu = event.source
        self.last_event = time.monotonic()
        self.events.append(
            (
                event.type,
                role,
                name,
                event.detail1,
                event.detail2,
                event.any_data,
                "%.6f" % self.last_event,
            )
        )

    def on_key(self, event):
        return False  # seen, not consumed

    def pump(self, seconds):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.0005)

    def find_app(self, name, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.name == name and app.childCount > 0:
                    # Every read asks the application: what it says now, not
                    # what a cache kept from before.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    self.app = app
                    return [["app", name]]
            self.pump(0.05)
        raise RuntimeError("no application named " + name + " in the registry")

    def object(self, path):
        if self.app is None:
            raise RuntimeError("no application yet (app NAME SECONDS)")
        found = self.app
        for index in [int(part) for part in path.split("/") if part != ""]:
            found = found.getChildAtIndex(index)
            if found is None:
                raise RuntimeError("no object at " + path)
        return found

    def tree(self):
        lines = []

        def visit(accessible, path):
            extents = ""
            try:
                box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                extents = "%d,%d,%d,%d" % (box.x, box.y, box.width, box.height)
            except NotImplementedError:
                pass
            states = [
                pyatspi.stateToString(state)
                for state in accessible.getState().getStates()
            ]
            relations = []
            for relation in accessible.getRelationSet():
                kind = pyatspi.relationToString(relation.getRelationType())
                for index in range(relation.getNTargets()):
                    relations.append(kind + "=" + relation.getTarget(index).name)
            actions = []
            try:
                action = accessible.queryAction()
                for index in range(action.nActions):
                    actions.append(
                        action.getName(index) + "=" + action.getKeyBinding(index)
                    )
            except NotImplementedError:
                pass
            lines.append(
                [
                    "node",
                    path,
                    accessible.getRoleName(),
                    accessible.name,
                    accessible.description,
                    extents,
                    ";".join(states),
                    ";".join(relations),
                    ";".join(actions),
                    ";".join(accessible.get_interfaces()),
                ]
            )
            for index in range(accessible.childCount):
                child = accessible.getChildAtIndex(index)
                if child is not None:
                    visit(child, (path + "/" if path else "") + str(index))

        visit(self.object(""), "")
        return lines

    def listen(self, keys):
        if not self.listening:
            pyatspi.Registry.registerEventListener(self.on_event, *EVENT_CLASSES)
            self.listening = True
        if keys and not self.watching_keys:
            pyatspi.Registry.registerKeystrokeListener(
                self.on_key,
                mask=pyatspi.allModifiers(),
                kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                synchronous=True,
                preemptive=False,
            )
            self.watching_keys = True
        self.pump(0.2)
        return []

    def unlisten(self):
        if self.listening:
            pyatspi.Registry.deregisterEventListener(self.on_event, *EVENT_CLASSES)
            self.listening = False
        if self.watching_keys:
            pyatspi.Registry.deregisterKeystrokeListener(
                self.on_key,
                mask=pyatspi.allModifiers(),
                kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
            )
            self.watching_keys = False
        self.pump(0.2)
        return []

    def take_events(self):
        self.pump(0)
        taken, self.events = self.events, []
        return [["event"] + [str(field) for field in event] for event in taken]

    def settle(self, milliseconds, seconds):
        start = time.monotonic()
        deadline = start + seconds
        quiet = milliseconds / 1000.0
        while time.monotonic() < deadline:
            self.pump(0.01)
            if time.monotonic() - max(start, self.last_event) >= quiet:
                return []
        raise RuntimeError("events still coming after %s s" % seconds)

    def action(self, path, name):
        action = self.object(path).queryAction()
        for index in range(action.nActions):
            if action.getName(index) == name:
                if not action.doAction(index):
                    raise RuntimeError("the action " + name + " was refused")
                return []
        raise RuntimeError("no action " + name + " at " + path)

    def run(self, words):
        command = words[0]
        if command == "app":
            return self.find_app(words[1], float(words[2]))
        if command == "tree":
            return self.tree()
        if command == "listen":
            return self.listen("keys" in words[1:])
        if command == "unlisten":
            return self.unlisten()
        if command == "events":
            return self.take_events()
        if command == "settle":
            return self.settle(float(words[1]), float(words[2]))
        if command == "action":
            return self.action(words[1], words[2])
        if command == "select-row":
            if not self.object(words[1]).queryTable().addRowSelection(int(words[2])):
                raise RuntimeError("the row selection was refused")
            return []
        if command == "select-child":
            if not self.object(words[1]).querySelection().selectChild(int(words[2])):
                raise RuntimeError("the selection was refused")
            return []
        if command == "set-text":
            text = words[2] if len(words) > 2 else ""
            if not self.object(words[1]).queryEditableText().setTextContents(text):
                raise RuntimeError("the text was refused")
            return []
        if command == "text":
            return [["text", self.object(words[1]).queryText().getText(0, -1)]]
        if command == "description":
            return [["description", self.object(words[1]).description]]
        if command == "at":
            found = self.object(words[1]).queryComponent().getAccessibleAtPoint(
                int(words[2]), int(words[3]), pyatspi.DESKTOP_COORDS
            )
            if found is None:
                return [["at", "", ""]]
            return [["at", found.getRoleName(), found.name]]
        if command == "menu":
            self.pump(0)
            if self.menu is None:
                return []
            menu, self.menu = self.menu, None
            return [
                ["item", child.getRoleName(), child.name]
                for child in [
                    menu.getChildAtIndex(index)
                    for index in range(menu.childCount)
                ]
                if child is not None
            ]
        raise RuntimeError("unknown command " + command)


def main():
    client = Client()
    for line in sys.stdin:
        words = line.rstrip("\n").split("\t")
        if words == ["quit"]:
            break
        try:
            answer = client.run(words)
        except Exception as error:
            answer = [["error", type(error).__name__ + ": " + str(error)]]
        for fields in answer:
            print("\t".join(fields).replace("\n", "\\n"))
        print(".", flush=True)


if __name__ == "__main__":
    main()
