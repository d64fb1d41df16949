#!/usr/bin/env python3
"""The real window under Xvfb with a window manager (openbox), driven by xdotool as a user
drives it, with the times a user waits.

  bench/window_drive.py build/bin/tavora [N] [DISPLAY_NUMBER]

Needs, beside the build's own packages: apt-get install openbox xdotool x11-utils imagemagick

Opens a parameter file of TE11 on an N x N grid (4096 by default) with File > Open, runs it,
opens the Field Preview, and runs it again with the preview open: while that run holds the
window it types "qq" into the focused box (which must be dropped), and from the moment the
run's last field file is published it presses Ctrl+S (Auto Save) every 10 ms until the
parameter file is written, which is when the window answered (run 2 replaces run 1's files,
as a rerun does; the figure includes starting xdotool, about 20 ms). Then, during a third run, it
opens the File menu and presses Esc (the menu closes, the run goes on), and during a fourth
presses Esc on the main window (the run stops). Last, the Mode Chart of every mode up to
u = 100 at 50 mm and 170 GHz: "TE28,8" typed into its filter and Enter pick the mode, which
the saved parameter file shows. Screenshots go into the working folder it prints.
"""
import os
import subprocess
import sys
import tempfile
import time

tavora = os.path.realpath(sys.argv[1])
n = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
display = sys.argv[3] if len(sys.argv) > 3 else "93"
work = tempfile.mkdtemp(prefix="tavora-drive-")
os.chdir(work)
env = dict(os.environ, DISPLAY=":" + display)
env.pop("QT_QPA_PLATFORM", None)
procs = []


def start(*args):
    p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(p)
    return p


def x(*args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout.strip()


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(work, name)], env=env)


def mtime(path):
    try:
        return os.stat(path).st_mtime_ns
    except FileNotFoundError:
        return 0


def wait(cond, timeout=120.0, step=0.005):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(step)
    return False


def write_pfc(name, diameter, frequency, grid):
    half = (grid - 1) / 2
    with open(name, "w", newline="") as f:
        f.write(f'"Drive","OTE",1,1,"1.84118378134066",{half},{diameter},{frequency},{grid},{half},{half},0,0\r\n')


def open_file(path):
    x("key", "--window", main, "ctrl+o")
    time.sleep(1.0)
    x("type", "--delay", "20", path)
    x("key", "Return")
    time.sleep(1.0)


fields = ["ote11drive." + c for c in ("ex", "ey", "hx", "hy", "hz")]
pfc = "ote11drive.pfc"
lock = ".ote11drive.lock"  # held while a run writes


def running():
    return os.path.exists(lock)


def client_origin(window):
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True).stdout
    get = lambda key: int(info.split(key)[1].split()[0])
    return get("Absolute upper-left X:"), get("Absolute upper-left Y:")


def published_since(t):
    return all(mtime(f) > t for f in fields)


try:
    start("Xvfb", ":" + display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp")
    time.sleep(1.5)
    start("openbox")
    time.sleep(1.5)
    app = start(tavora)
    main = x("search", "--sync", "--name", "Tavora EM-FIELD")
    x("windowactivate", "--sync", main)
    time.sleep(1.0)
    write_pfc("grid.pfc", 30, 10, n)
    open_file(os.path.join(work, "grid.pfc"))

    # Run 1, then the preview opened after it.
    t0 = time.time_ns()
    x("key", "--window", main, "ctrl+m")
    assert wait(lambda: published_since(t0), 300), "run 1 wrote no files"
    time.sleep(1.0)
    x("key", "--window", main, "alt+c")
    time.sleep(0.3)
    x("key", "p")
    opened = time.monotonic()
    time.sleep(1.0)
    shot("preview-drawing.png")
    preview = x("search", "--name", "Field Preview")
    wait(lambda: "drawing" not in x("getwindowname", preview.split()[0]), 60, 0.05)
    print(f"preview of a {n} x {n} run drawn {time.monotonic() - opened:.2f} s after it was opened")
    shot("preview-drawn.png")

    # Run 2 with the preview open: "qq" typed during it, then Ctrl+S until the window answers.
    x("windowactivate", "--sync", main)
    time.sleep(0.5)
    t1 = time.time_ns()
    x("key", "--window", main, "ctrl+m")
    assert wait(running, 10), "run 2 did not start"
    time.sleep(0.5)
    x("type", "--delay", "30", "qq")
    typed_while_running = running()
    assert wait(lambda: published_since(t1), 300), "run 2 wrote no files"
    published = time.monotonic()
    t_pub = time.time_ns()
    # One xdotool sends Ctrl+S every 5 ms for 3 s; the first one the window takes writes the file.
    keys = subprocess.Popen(["xdotool", "key", "--delay", "5", *(["ctrl+s"] * 600)], env=env)
    wait(lambda: mtime(pfc) > t_pub, 30, 0.0005)
    answered = time.monotonic() - published
    keys.wait()
    print(f"{n} x {n}, preview open: the window answered {answered * 1000:.0f} ms after the last field file "
          f"was published (Ctrl+S every 5 ms)")
    with open(pfc, encoding="latin-1") as f:
        saved = f.read()
    print("saved parameter file:", saved.strip(), "->", "qq applied late!" if "qq" in saved.lower() else "no qq",
          "(typed while the run held the window)" if typed_while_running else "(typed after the run: too late a test)")
    time.sleep(1.0)
    wait(lambda: "drawing" not in x("getwindowname", preview.split()[0]), 60, 0.05)

    # Run 3: the File menu opened and Esc pressed during the run.
    mx, my = client_origin(main)
    x("windowactivate", "--sync", main)
    time.sleep(0.5)
    t2 = time.time_ns()
    x("key", "--window", main, "ctrl+m")
    assert wait(running, 10), "run 3 did not start"
    time.sleep(0.5)
    x("mousemove", str(mx + 18), str(my + 10), "click", "1")  # the File menu's title
    time.sleep(0.3)
    shot("run-file-menu-open.png")
    menu_escaped_while_running = running()
    x("key", "Escape")
    time.sleep(0.3)
    shot("run-after-esc-in-menu.png")
    done = wait(lambda: published_since(t2), 300)
    print("Esc in the open File menu during a run:", "the run went on and wrote its files" if done else "the run stopped",
          "" if menu_escaped_while_running else "(the run had ended: too late a test)")

    # Run 4: Esc on the main window.
    time.sleep(1.0)
    t3 = time.time_ns()
    x("key", "--window", main, "ctrl+m")
    assert wait(running, 10), "run 4 did not start"
    time.sleep(0.5)
    x("key", "Escape")
    stopped = not wait(lambda: published_since(t3), 15)
    print("Esc on the main window during a run:", "the run stopped" if stopped else "the run went on")
    shot("run-stopped.png")

    # The Mode Chart at 50 mm and 170 GHz, every mode up to u = 100, TE28,8 typed and picked.
    write_pfc("chart.pfc", 50, 170, 64)
    open_file(os.path.join(work, "chart.pfc"))
    x("key", "--window", main, "alt+c")
    time.sleep(0.3)
    x("key", "h")
    chart = x("search", "--sync", "--name", "Mode Chart").split()[0]
    time.sleep(1.0)
    x("key", "alt+a")
    time.sleep(1.0)
    print("main window:", x("getwindowgeometry", main).replace("\n", " "))
    print("mode chart: ", x("getwindowgeometry", chart).replace("\n", " "))
    x("key", "alt+f")
    t_type = time.monotonic()
    x("type", "--delay", "30", "TE28,8")
    time.sleep(0.5)
    shot("chart-te28-8.png")
    x("key", "Return")
    time.sleep(0.5)
    x("windowactivate", "--sync", main)
    t4 = time.time_ns()
    x("key", "--window", main, "ctrl+s")
    picked = "ote288drive.pfc"  # the name composed for the picked mode
    wait(lambda: mtime(picked) > t4, 10)
    with open(picked, encoding="latin-1") as f:
        print("picked from the chart, saved:", f.read().strip())

    # Exit with Ctrl+X.
    t5 = time.monotonic()
    x("key", "--window", main, "ctrl+x")
    app.wait(10)
    print(f"Ctrl+X: the program ended {time.monotonic() - t5:.2f} s later, exit status {app.returncode}")
    print("screenshots in", work)
finally:
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
