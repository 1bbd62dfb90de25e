#!/usr/bin/python3
"""Reads a program's accessible tree over AT-SPI as a screen reader does, with Debian's pyatspi
(so it runs under /usr/bin/python3, whatever python the tests run under). The bus is the one
$DBUS_SESSION_BUS_ADDRESS names, where at-spi-bus-launcher runs.

Usage:
  atspi_reader.py tree APP            the tree of application APP, as JSON
  atspi_reader.py press APP NAME      the first action of the object named NAME
  atspi_reader.py listen APP FILE     the events a reader speaks from, one JSON line each, into
                                      FILE (a first line "ready" once listening), until killed
"""

import json
import sys

import pyatspi

EVENTS = ["object:announcement", "object:property-change:accessible-name",
          "object:property-change:accessible-description", "object:state-changed:focused",
          "focus:"]


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def node(acc):
    item = {"role": acc.getRoleName(), "name": acc.name, "description": acc.description,
            "states": sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())}
    try:
        action = acc.queryAction()
        item["actions"] = [[action.getName(i), action.getKeyBinding(i)]
                           for i in range(action.nActions)]
    except NotImplementedError:
        item["actions"] = []
    try:
        item["extents"] = list(acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    except NotImplementedError:
        pass
    try:
        text = acc.queryText()
        item["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    item["children"] = [node(acc.getChildAtIndex(i)) for i in range(acc.childCount)]
    return item


def find(acc, name):
    if acc.name == name:
        return acc
    for i in range(acc.childCount):
        found = find(acc.getChildAtIndex(i), name)
        if found is not None:
            return found
    return None


def main():
    command, app_name = sys.argv[1], sys.argv[2]
    if command == "listen":
        out = open(sys.argv[3], "a")

        def heard(event):
            try:
                source = event.source.name
            except Exception:  # gone since
                source = None
            app = None
            try:
                app = event.host_application.name
            except Exception:
                pass
            if app not in (None, app_name):
                return
            data = event.any_data if isinstance(event.any_data, (str, int)) else None
            out.write(json.dumps({"type": event.type, "source": source, "detail1":
                                  event.detail1, "data": data}) + "\n")
            out.flush()

        pyatspi.Registry.registerEventListener(heard, *EVENTS)
        out.write('"ready"\n')
        out.flush()
        pyatspi.Registry.start()
        return 0
    app = application(app_name)
    if app is None:
        print("null")
        return 0
    if command == "tree":
        print(json.dumps(node(app)))
        return 0
    if command == "press":
        target = find(app, sys.argv[3])
        if target is None:
            print("no object named %s" % sys.argv[3], file=sys.stderr)
            return 1
        return 0 if target.queryAction().doAction(0) else 1
    print("unknown command " + command, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
