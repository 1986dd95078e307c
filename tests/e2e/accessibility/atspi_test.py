#!/usr/bin/python3
"""The real program read the way a screen reader reads it.

Each test starts its own virtual X server (Xvfb), its own D-Bus session bus
(the accessibility bus is started on it by at-spi2-core's launcher), the
program with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and a program folder of its
own, and reads the window through AT-SPI with pyatspi.

  names-english, names-german
          every page in that language: each control that takes the focus
          has a name, and the names speak the language in force.
  upload  a file uploaded with the keyboard alone (xdotool keys): its path is
          pasted from the clipboard (Ctrl+V), the run started (Ctrl+Return),
          the queue's cells read, the links shown with the Links button's Alt
          key and read from the links box; the download link gives back the
          file.
  announcements
          the end of a run and an error reach this process as a screen
          reader gets them: an alert appears with the text as its name
          ("All files uploaded.", then "Error: ..." once the service has
          gone and the next upload fails).

Usage: atspi_test.py names-english|names-german|upload|announcements BIN_DIR
(one session a process: this process reads the tree through the buses of
the session it started)
Exit 0: passed, 1: failed, 77: skipped (with the reason).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


class Failed(Exception):
    pass


def wait_until(what, condition, seconds=60.0, step=0.1):
    """Waits for condition() to give something true; returns it. Generous
    bounds: the machine may be busy with other builds."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed("timed out waiting for " + what)
        time.sleep(step)


class Session:
    """Xvfb, a session bus and the program, each stopped by its own id."""

    def __init__(self, bin_dir, language, service_address="127.0.0.1:9"):
        self.bin_dir = bin_dir
        self.home = tempfile.mkdtemp(prefix="vx-a11y-")
        self.processes = []
        for d in ("app", "runtime", "config", "data", "files"):
            os.makedirs(os.path.join(self.home, d))
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        host, port = service_address.split(":")
        with open(os.path.join(self.home, "app", "settings.ini"), "w", newline="") as f:
            f.write("[general]\r\nhistory=1\r\nqueue=0\r\naupos=0\r\nupdate=0\r\nautozip=0\r\n"
                    "[display]\r\nlanguage=%s\r\nstayontop=0\r\n"
                    "[service]\r\nsite=%s\r\nuploadhost=up{server}{carrier}.localhost:%s\r\n"
                    % (language, service_address, port))
        self.env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY",
                "QT_QPA_PLATFORM"):
            self.env.pop(key, None)
        self.env.update({
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "HOME": self.home,
        })

    def start(self):
        """Starts everything; what was started is stopped again when a step
        fails, so nothing is left holding the test's output open."""
        try:
            return self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        # The X server names its display once it takes connections.
        xvfb = self.spawn(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                           "-nolisten", "tcp"], stdout=subprocess.PIPE)
        line = wait_until("Xvfb", lambda: xvfb.stdout.readline(), 30)
        self.env["DISPLAY"] = ":" + line.decode().strip()
        wait_until("the X server to take a client",
                   lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                                          capture_output=True, timeout=30).returncode == 0,
                   30, 0.2)
        # The session bus; services it starts (the accessibility bus and
        # its registry) share its process group, which ends with it.
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, own_group=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = wait_until(
            "the session bus", lambda: bus.stdout.readline(), 30).decode().strip()
        # This process reads the program through the same buses.
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        import gi
        gi.require_version("Atspi", "2.0")
        global pyatspi
        import pyatspi

        program_env = dict(self.env)
        program_env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "VONDRIX_HOME": os.path.join(self.home, "app"),
            "QT_ACCESSIBILITY": "1",
        })
        # A program that ends before its window shows is started once more
        # (said in the output): once, under load, it could not reach the X
        # server the test had just seen answer.
        for attempt in (1, 2):
            self.program = self.spawn([os.path.join(self.bin_dir, "vondrix-uploader")],
                                      env=program_env)
            found = wait_until("the program's window in the accessibility tree",
                               lambda: self.find_frame() or self.program.poll() is not None,
                               90, 0.5)
            if found is not True:
                self.frame = found
                return self
            message = "the program ended with %d before its window showed" % self.program.returncode
            if attempt == 2:
                raise Failed(message)
            print(message + "; starting it once more")
        return self

    def spawn(self, args, stdout=None, env=None, own_group=False):
        p = subprocess.Popen(args, stdout=stdout, env=env or self.env,
                             start_new_session=own_group)
        p.own_group = own_group
        self.processes.append(p)
        return p

    def find_frame(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            try:
                for window in app:
                    if window is not None and window.name == "Vondrix Uploader" \
                            and window.getRole() == pyatspi.ROLE_FRAME:
                        return window
            except Exception:
                continue
        return None

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                try:
                    if p.own_group:
                        os.killpg(p.pid, signal.SIGTERM)
                    else:
                        p.terminate()
                    p.wait(10)
                except Exception:
                    p.kill()
                    p.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True, timeout=30)

    def focus_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^Vondrix Uploader$"], env=self.env, capture_output=True,
                               timeout=30).stdout.split()
        if not found:
            raise Failed("the window is not on the screen")
        self.xdotool("windowfocus", "--sync", found[0].decode())
        wait_until("the window to take the keyboard",
                   lambda: self.frame.getState().contains(pyatspi.STATE_ACTIVE), 30)


def descendants(node, path=""):
    """Every object below node with its path of roles and names."""
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        here = "%s/%s[%s]" % (path, child.getRoleName(), child.name)
        yield child, here
        # The cells of a grid are read as the grid's rows, not as controls.
        if child.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
            continue
        yield from descendants(child, here)


def find(frame, role, name=None, showing=True):
    for node, _ in descendants(frame):
        if node.getRole() != role or (name is not None and node.name != name):
            continue
        if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        return node
    return None


def select_tab(frame, name):
    """Chooses the page tab `name` as a screen reader's user does."""
    # The window's own tab list comes after its pages in the tree (a page
    # may hold a tab of the same name).
    def last_tab():
        tabs = [n for n, _ in descendants(frame) if n.getRole() == pyatspi.ROLE_PAGE_TAB
                and n.name == name and n.getState().contains(pyatspi.STATE_SHOWING)]
        return tabs[-1] if tabs else None
    tab = wait_until("the tab " + name, last_tab, 30)
    press(tab)
    wait_until("the page " + name, lambda: is_current(tab), 30)
    time.sleep(0.2)  # the page's controls become showing with the tab


def is_current(tab):
    """Qt marks the current tab of a tab bar as its focused one."""
    state = tab.getState()
    return state.contains(pyatspi.STATE_SELECTED) or state.contains(pyatspi.STATE_FOCUSED)


def press(node):
    """The node's press (or first) action, as a screen reader's user does it."""
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    action.doAction(names.index("press") if "press" in names else 0)


def unnamed_focusable(frame):
    missing = []
    for node, path in descendants(frame):
        state = node.getState()
        if not (state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING)):
            continue
        if node.getRole() in (pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_TABLE_CELL):
            continue
        if not node.name.strip():
            missing.append(path)
    return missing


PAGES = {
    "english": ("Upload", "History", "Settings", "About"),
    "german": ("Upload", "Log", "Optionen", "Info"),
}
SETTINGS_PAGES = {
    "english": ("Login", "General", "Upload", "Display", "Connection", "Proxy"),
    "german": ("Login", "Allgemein", "Upload", "Anzeige", "Verbindung", "Proxy"),
}
# A name each language must give (the language the names follow).
QUEUE_NAME = {"english": "Upload queue", "german": "Upload-Queue"}
BUTTON = {"english": "Add", "german": "Hinzufügen"}


def test_names(bin_dir, language):
    failures = []
    if True:
        session = Session(bin_dir, language).start()
        try:
            frame = session.frame
            checked = 0
            for page in PAGES[language]:
                if page == PAGES[language][2]:
                    continue  # its pages below
                select_tab(frame, page)
                for path in unnamed_focusable(frame):
                    failures.append("%s, page %s: no name: %s" % (language, page, path))
                checked += 1
            select_tab(frame, PAGES[language][2])
            # The settings' own tab list: the one with the Login tab.
            settings_list = next(n for n, _ in descendants(frame)
                                 if n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST
                                 and any(t is not None and t.name == "Login" for t in n))
            for sub in SETTINGS_PAGES[language]:
                tabs = [t for t in settings_list if t is not None and t.name == sub
                        and t.getRole() == pyatspi.ROLE_PAGE_TAB]
                if not tabs:
                    failures.append("%s: no settings page %s" % (language, sub))
                    continue
                press(tabs[0])
                wait_until("the settings page " + sub, lambda: is_current(tabs[0]), 30)
                time.sleep(0.2)
                for path in unnamed_focusable(frame):
                    failures.append("%s, settings page %s: no name: %s" % (language, sub, path))
                checked += 1
            if checked != 9:
                failures.append("%s: walked %d pages of 9" % (language, checked))
            # The names speak the language in force.
            select_tab(frame, PAGES[language][0])
            if not find(frame, pyatspi.ROLE_TABLE, QUEUE_NAME[language]):
                failures.append("%s: no grid named %r" % (language, QUEUE_NAME[language]))
            if not find(frame, pyatspi.ROLE_PUSH_BUTTON, BUTTON[language]):
                failures.append("%s: no button named %r" % (language, BUTTON[language]))
        finally:
            session.stop()
    if failures:
        raise Failed("\n".join(failures))


def start_service(bin_dir, root):
    service = subprocess.Popen([os.path.join(bin_dir, "vondrix-service"), "--listen",
                                "127.0.0.1:0", "--root", root], stdout=subprocess.PIPE)
    line = wait_until("the local service", lambda: service.stdout.readline(), 30).decode()
    match = re.search(r"listening on (127\.0\.0\.1:\d+)", line)
    if not match:
        service.terminate()
        raise Failed("the service said: " + line)
    return service, match.group(1)


def cell_texts(table):
    t = table.queryTable()
    rows = []
    for r in range(t.nRows):
        row = []
        for c in range(t.nColumns):
            cell = t.getAccessibleAt(r, c)
            row.append(cell.name if cell is not None else "")
        rows.append(row)
    return rows


def test_upload(bin_dir):
    root = tempfile.mkdtemp(prefix="vx-a11y-service-")
    service, address = start_service(bin_dir, root)
    session = Session(bin_dir, "english", address)
    clipboard = None
    try:
        session.start()
        frame = session.frame
        path = os.path.join(session.home, "files", "keyboard only.txt")
        content = b"typed, never clicked\n" * 100
        with open(path, "wb") as f:
            f.write(content)
        # The path on the clipboard, as a user copies it from a terminal.
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                     stdin=subprocess.PIPE, env=session.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clipboard.stdin.write(path.encode())
        clipboard.stdin.close()
        time.sleep(0.5)

        session.focus_window()
        queue = wait_until("the queue grid",
                           lambda: find(frame, pyatspi.ROLE_TABLE, "Upload queue"), 30)
        session.xdotool("key", "--clearmodifiers", "ctrl+v")
        wait_until("the pasted file in the queue", lambda: queue.queryTable().nRows == 1, 60)
        headers = [queue.queryTable().getColumnHeader(c).name
                   for c in range(queue.queryTable().nColumns)]
        if "Filename" not in headers or "Status" not in headers:
            raise Failed("the queue's columns are named %r" % headers)
        name_col, status_col = headers.index("Filename"), headers.index("Status")
        row = cell_texts(queue)[0]
        if row[name_col] != "keyboard only.txt":
            raise Failed("the queue reads %r" % row)

        session.xdotool("key", "--clearmodifiers", "ctrl+Return")
        # The Status cell reads what the bar shows, and the status panel
        # says when the run is over.
        statuses = set()

        def run_over():
            rows = cell_texts(queue)
            if rows:
                statuses.add(rows[0][status_col])
            return find(frame, pyatspi.ROLE_LABEL, "All files uploaded.")
        wait_until("the status panel to read \"All files uploaded.\"", run_over, 120, 0.2)
        if not any(re.fullmatch(r"\d+ %", s) for s in statuses):
            raise Failed("the Status cell read %r" % sorted(statuses))

        # The Links button by its Alt key, as the accessibility tree tells it.
        links_button = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Links")
        if links_button is None:
            raise Failed("no button named Links")
        binding = links_button.queryAction().getKeyBinding(0)
        match = re.search(r"Alt\+(\w)", binding, re.IGNORECASE) or \
            re.search(r"<Alt>(\w)", binding, re.IGNORECASE)
        if not match:
            raise Failed("the Links button tells no Alt key: %r" % binding)
        session.xdotool("key", "--clearmodifiers", "alt+" + match.group(1).lower())
        box = wait_until("the links box", lambda: find(frame, pyatspi.ROLE_TEXT,
                                                       "Links of the uploads"), 30)
        text = wait_until("links in the links box",
                          lambda: box.queryText().getText(0, -1), 30)
        links = re.findall(r"DownloadLink:\s*(\S+)", text)
        if len(links) != 1 or "DeleteLink:" not in text:
            raise Failed("the links box reads %r" % text)
        link = links[0] if links[0].startswith("http") else "http://" + links[0]
        # The link names the download page; the file itself is beside it.
        link = re.sub(r"\.html$", "", link)
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with direct.open(link, timeout=30) as reply:
            if reply.read() != content:
                raise Failed("the download link %s gives another file" % link)
    finally:
        if clipboard is not None and clipboard.poll() is None:
            clipboard.terminate()
            clipboard.wait(10)
        session.stop()
        service.terminate()
        service.wait(10)
        shutil.rmtree(root, ignore_errors=True)


class Events:
    """What the accessibility bus delivers to this process for the given event
    types, as a screen reader receives it: each as its type, the name, role
    and description of its source, and its text."""

    def __init__(self, *types):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.seen = []
        self.listener = self.take
        pyatspi.Registry.registerEventListener(self.listener, *types)

    def take(self, event):
        entry = {"type": event.type, "detail1": event.detail1, "name": "", "role": "",
                 "description": "", "text": ""}
        try:
            source = event.source
            entry["name"] = source.name or ""
            entry["role"] = source.getRoleName()
            entry["description"] = source.description or ""
        except Exception:
            pass
        data = event.any_data
        if isinstance(data, str):
            entry["text"] = data
        self.seen.append(entry)

    def pump(self):
        while self.context.iteration(False):
            pass

    def wait_for(self, what, match, seconds=120):
        def found():
            self.pump()
            return next((e for e in self.seen if match(e)), None)
        try:
            return wait_until(what, found, seconds, 0.1)
        except Failed:
            raise Failed("%s; the bus delivered:\n  %s" % (
                "timed out waiting for " + what,
                "\n  ".join(str(e) for e in self.seen[-40:]) or "nothing"))


def test_announcements(bin_dir):
    """The end of a run and an error reach a screen reader as events."""
    root = tempfile.mkdtemp(prefix="vx-a11y-service-")
    service, address = start_service(bin_dir, root)
    session = Session(bin_dir, "english", address)
    clipboard = []
    try:
        session.start()
        frame = session.frame
        events = Events("object:", "window:")

        def paste(name):
            path = os.path.join(session.home, "files", name)
            with open(path, "wb") as f:
                f.write(b"said aloud\n" * 50)
            xclip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                     stdin=subprocess.PIPE, env=session.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            xclip.stdin.write(path.encode())
            xclip.stdin.close()
            clipboard.append(xclip)
            time.sleep(0.5)
            session.xdotool("key", "--clearmodifiers", "ctrl+v")

        session.focus_window()
        queue = wait_until("the queue grid",
                           lambda: find(frame, pyatspi.ROLE_TABLE, "Upload queue"), 30)
        paste("first.txt")
        wait_until("the pasted file in the queue", lambda: queue.queryTable().nRows == 1, 60)
        session.xdotool("key", "--clearmodifiers", "ctrl+Return")
        # What a screen reader speaks at once: an alert that appears, its
        # name the text.
        def said(text):
            return lambda e: (e["type"] == "object:state-changed:showing" and e["detail1"] == 1
                              and e["role"] == "alert" and text(e["name"]))
        events.wait_for("the run's end said", said(lambda name: name == "All files uploaded."))
        wait_until("the status panel to read \"All files uploaded.\"",
                   lambda: find(frame, pyatspi.ROLE_LABEL, "All files uploaded."), 30)

        # The service goes away; the next upload's failure is said.
        service.terminate()
        service.wait(10)
        events.seen.clear()
        paste("second.txt")
        wait_until("the second file in the queue",
                   lambda: any("second.txt" in row for row in cell_texts(queue)), 60)
        session.xdotool("key", "--clearmodifiers", "ctrl+Return")
        error = events.wait_for("the failure said", said(
            lambda name: name.startswith("Error: ") and "second.txt" in name))
        print("said: %r" % error["name"])
    finally:
        for xclip in clipboard:
            if xclip.poll() is None:
                xclip.terminate()
                xclip.wait(10)
        session.stop()
        if service.poll() is None:
            service.terminate()
            service.wait(10)
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("names-english", "names-german", "upload",
                                                  "announcements"):
        print(__doc__)
        return 2
    missing = [tool for tool in ("Xvfb", "xdotool", "dbus-daemon", "xclip")
               if shutil.which(tool) is None]
    if missing:
        skip("needs %s (./dev test installs them)" % " ".join(missing))
    # Looked for in a process of its own: the bindings bind to the buses
    # they find when loaded, which must be the session's.
    probe = subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Atspi', '2.0'); "
                            "from gi.repository import Atspi; import pyatspi"],
                           capture_output=True, text=True, timeout=60)
    if probe.returncode != 0:
        skip("needs python3-pyatspi and gir1.2-atspi-2.0 (./dev test installs them): %s"
             % probe.stderr.strip().splitlines()[-1:])
    if not any(os.path.exists(p) for p in ("/usr/libexec/at-spi-bus-launcher",
                                           "/usr/lib/at-spi2-core/at-spi-bus-launcher")):
        skip("needs at-spi2-core (./dev test installs it)")
    try:
        if sys.argv[1] == "upload":
            test_upload(sys.argv[2])
        elif sys.argv[1] == "announcements":
            test_announcements(sys.argv[2])
        else:
            test_names(sys.argv[2], sys.argv[1].split("-")[1])
    except Failed as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
