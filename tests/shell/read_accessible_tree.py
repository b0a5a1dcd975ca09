#!/usr/bin/env python3
"""Reads the running program's window over AT-SPI, as a screen reader does, and checks it.

Usage: read_accessible_tree.py PID MODE [TMP_HTM]
  page   the forecast: its five dates, five temperature texts and the sample mark in the page's
         text, each picture's weather word as an image's name, the table's grid, the page named
         by the heading (TMP_HTM: the page the program wrote, GBK); then another city picked
         through the list button and its menu, as a reader's user does: the busy notification
         shows, and the page announces its new children, text and name
  names  the Chinese names of the list buttons, the boxes' label links both ways, the busy
         label as a notification
Prints what it read; exits 1 with the reasons when a check fails.
"""
import html.parser
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def walk(obj, depth=0):
    yield obj
    if depth > 40:
        return
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def application(pid, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.2)
    sys.exit(f"no accessible application of process {pid} on the bus")


def related(obj, relation):
    for each in obj.getRelationSet():
        if each.getRelationType() == relation:
            return [each.getTarget(i) for i in range(each.getNTargets())]
    return []


def full_text(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


class ForecastCells(html.parser.HTMLParser):
    """The forecast table of tmp.htm: each row's cell texts and the pictures' alt texts."""

    def __init__(self):
        super().__init__()
        self.rows, self.pictures, self.cell = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += " "
        elif tag == "img":
            self.pictures.append(dict(attrs).get("alt", ""))

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(" ".join(self.cell.split()))
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def read_page(app, tmp_htm):
    parsed = ForecastCells()
    parsed.feed(open(tmp_htm, "rb").read().decode("gbk"))
    dates = [cell.split(" ")[0] for cell in parsed.rows[0]]
    temperatures = parsed.rows[3]
    sample_mark = "示例数据，非真实天气预报"
    check(len(dates) == 5 and len(temperatures) == 5, f"tmp.htm is no five-day table: {parsed.rows}")

    # The page object appears with the window; its text comes with the first laid-out page.
    page, text = None, ""
    deadline = time.time() + 20
    while time.time() < deadline and sample_mark not in text:
        pages = [o for o in walk(app) if o.getRole() == pyatspi.ROLE_DOCUMENT_FRAME]
        page = pages[0] if pages else None
        text = full_text(page) if page is not None else ""
        time.sleep(0.2)
    if page is None:
        sys.exit("no document frame: the view exposes no page")
    print(f"page name: {page.name!r}")
    print(f"page description: {page.description!r}")
    print("page text:\n" + text)
    for expected in dates + temperatures + [sample_mark]:
        check(expected in text, f"{expected!r} is not in the page's text")

    images = [o.name for o in walk(page) if o.getRole() == pyatspi.ROLE_IMAGE]
    print(f"images: {images}")
    check(len(images) == len(parsed.pictures), f"{len(images)} images for {len(parsed.pictures)} pictures")
    for word in parsed.pictures:
        check(word != "" and word in images, f"no image is named {word!r}")

    tables = [o for o in walk(page) if o.getRole() == pyatspi.ROLE_TABLE]
    check(len(tables) == 1, f"{len(tables)} tables")
    if tables:
        grid = tables[0].queryTable()
        print(f"table: {grid.nRows} rows, {grid.nColumns} columns")
        check(grid.nRows == len(parsed.rows) and grid.nColumns == 5,
              f"table of {grid.nRows} x {grid.nColumns}, tmp.htm has {len(parsed.rows)} x 5")
        for column, date in enumerate(dates):
            cell = grid.getAccessibleAt(0, column)
            check(cell is not None and date in full_text(cell), f"cell 0,{column} does not say {date}")
        for column, temperature in enumerate(temperatures):
            cell = grid.getAccessibleAt(3, column)
            check(cell is not None and full_text(cell) == temperature,
                  f"cell 3,{column} does not say {temperature}")
        note = grid.getAccessibleAt(len(parsed.rows) - 1, 4)
        check(note is not None and sample_mark in note.name, "the note's cell does not span the last row")

    labels = related(page, pyatspi.RELATION_LABELLED_BY)
    check(len(labels) == 1, "the page is labelled by no label")
    if labels:
        check(page.name == labels[0].name and page.name not in ("", "城市"),
              f"the page is named {page.name!r}, its heading says {labels[0].name!r}")


def pump(seconds, done):
    """Runs the bus's events for up to `seconds` until done()."""
    context = GLib.MainContext.default()
    deadline = time.time() + seconds
    while time.time() < deadline and not done():
        while context.iteration(False):
            pass
        time.sleep(0.02)
    return done()


def pick_another_city(app, page):
    heard = []

    def listener(event):
        if event.source == page or event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            heard.append((event.type, event.source.getRoleName(), event.detail1))

    kinds = ["object:children-changed", "object:text-changed", "object:property-change:accessible-name",
             "object:visible-data-changed", "object:state-changed:showing"]
    pyatspi.Registry.registerEventListener(listener, *kinds)
    old_name = page.name
    button = [o for o in walk(app) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name == "打开城市列表"][0]
    button.queryAction().doAction(0)
    items = []
    pump(5, lambda: items.extend(o for o in walk(app) if o.getRole() == pyatspi.ROLE_MENU_ITEM) or items)
    check(len(items) > 1, f"the city list shows {len(items)} entries")
    if len(items) < 2:
        return
    city = items[1].name
    items[1].queryAction().doAction(0)
    pump(15, lambda: page.name != old_name and any(t.startswith("object:text-changed:insert") for t, _, _ in heard))
    pyatspi.Registry.deregisterEventListener(listener, *kinds)
    print(f"picked {city}: page now named {page.name!r}; events: {sorted(set(heard))}")
    check(page.name.endswith(city), f"the page is named {page.name!r} after {city} was picked")
    for kind in ("object:children-changed:remove", "object:children-changed:add", "object:text-changed:delete",
                 "object:text-changed:insert", "object:property-change:accessible-name", "object:visible-data-changed"):
        check(any(t.startswith(kind) and role == "document frame" for t, role, _ in heard), f"no {kind} from the page")
    check(("object:state-changed:showing", "notification", 1) in heard, "the busy notification did not show")


def read_names(app):
    everything = list(walk(app))
    buttons = sorted(o.name for o in everything if o.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    print(f"buttons: {buttons}")
    check(buttons == ["打开城市列表", "打开省份列表"], f"the list buttons are named {buttons}")

    for label_text in ("选择省份", "选择城市"):
        labels = [o for o in everything if o.getRole() == pyatspi.ROLE_LABEL and o.name == label_text]
        check(len(labels) == 1, f"{len(labels)} labels say {label_text}")
        entries = [o for o in everything if o.getRole() == pyatspi.ROLE_TEXT and o.name == label_text]
        check(len(entries) == 1, f"{len(entries)} entries are named {label_text}")
        if len(labels) != 1 or len(entries) != 1:
            continue
        label, entry = labels[0], entries[0]
        print(f"{label_text}: entry labelled by {[t.name for t in related(entry, pyatspi.RELATION_LABELLED_BY)]}")
        check(label in related(entry, pyatspi.RELATION_LABELLED_BY), f"the {label_text} entry is not labelled by its label")
        check(entry in related(label, pyatspi.RELATION_LABEL_FOR), f"the {label_text} label is not the label for its entry")

    busy = [o for o in everything if o.name == "正在查询请稍等...."]
    check(len(busy) == 1 and busy[0].getRole() == pyatspi.ROLE_NOTIFICATION,
          f"the busy label is {[(o.getRoleName()) for o in busy]}, not one notification")


def main():
    pid, mode = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if mode == "page":
        read_page(app, sys.argv[3])
        pages = [o for o in walk(app) if o.getRole() == pyatspi.ROLE_DOCUMENT_FRAME]
        if pages:
            pick_another_city(app, pages[0])
    else:
        read_names(app)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


main()
