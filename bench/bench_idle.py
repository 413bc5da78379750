#!/usr/bin/env python3
"""What an idle drum kit costs, side by side with the FluidSynth command line, in one run.

Starts a private PulseAudio server with a null sink at 48 kHz and an X server (Xvfb), then the
drum kit (window shown, FluidSynth backend, its default bank) and the FluidSynth command line at
the same settings (128 frames, 3 periods, 48 kHz, the same bank), and optionally a second build
of the drum kit to compare with (BEFORE). With all of them idle at once it measures, per process
over the same seconds: CPU time of all threads (per cent of one core), context switches of all
threads per second (each wake-up of a sleeping thread is one), and resident memory.

Then key to sound: a real X key event (Z, the bass drum) to the first sound at the null sink's
monitor, each strike after an idle spell long enough for the tail to have died away and the
renderer to have come to rest; for the command line the same note typed into its shell. The
time at the monitor is the arrival of the recorder's block less the frames that follow the
onset in it; the recorder's own latency is in every figure alike.

Usage: bench/bench_idle.py BUILD_DIR [--before OTHER_BUILD_DIR] [--seconds 20] [--strikes 10]
       [--threads]
BENCH_IDLE_KEEP=1 keeps the temporary folder with the programs' logs.
"""

import argparse
import ctypes
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

RATE = 48000
SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
ONSET = 64  # a 16-bit sample this loud is sound


def wait_for(test, seconds, what):
    give_up = time.monotonic() + seconds
    while time.monotonic() < give_up:
        if test():
            return
        time.sleep(0.05)
    sys.exit(f"bench_idle: {what}")


def threads_of(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def sample(pid):
    """CPU nanoseconds and context switches of all the process's threads."""
    cpu = switches = 0
    for tid in threads_of(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:",
                                        "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return cpu, switches


def per_thread(pid):
    """Thread name to CPU nanoseconds and context switches."""
    threads = {}
    for tid in threads_of(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f"{f.read().strip()} ({tid})"
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = sum(int(line.split()[1]) for line in f if line.startswith(
                    ("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")))
            threads[name] = (cpu, switches)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return threads


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Monitor:
    """Records the null sink's monitor and finds the onsets of sounds in it."""

    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["parec", "-d", "bench.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=1"],
            stdout=subprocess.PIPE, env=env)
        self.lock = threading.Condition()
        self.onsets = []  # monotonic times
        self.last_sound = time.monotonic()
        self.armed = False
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        fd = self.proc.stdout.fileno()
        pending = b""
        while True:
            chunk = os.read(fd, 4096)
            arrived = time.monotonic()
            if not chunk:
                return
            pending += chunk
            usable = len(pending) - len(pending) % 4
            block, pending = pending[:usable], pending[usable:]
            samples = struct.unpack(f"<{usable // 2}h", block)
            frames = usable // 4
            loud = [i for i, s in enumerate(samples) if abs(s) >= ONSET]
            with self.lock:
                if loud:
                    self.last_sound = arrived
                    if self.armed:
                        self.armed = False
                        self.onsets.append(arrived - (frames - loud[0] // 2) / RATE)
                        self.lock.notify_all()

    def quiet_for(self):
        with self.lock:
            return time.monotonic() - self.last_sound

    def strike(self, action, idle):
        """Waits until the monitor has been silent for idle seconds, runs action (which returns
        the time of the event) and returns the time from the event to the onset."""
        wait_for(lambda: self.quiet_for() >= idle, 60, "the sink does not fall silent")
        with self.lock:
            self.armed = True
            count = len(self.onsets)
        sent = action()
        with self.lock:
            if not self.lock.wait_for(lambda: len(self.onsets) > count, 5):
                self.armed = False
                return None
            return self.onsets[-1] - sent

    def stop(self):
        self.proc.terminate()


class Keyboard:
    """X key events through the XTEST extension, timed to the flush that sends them."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit("bench_idle: cannot open the X display")

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        sent = time.monotonic()
        self.x11.XFlush(self.display)
        time.sleep(0.03)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)
        return sent


def start_kit(label, build, tmp, env):
    program = os.path.join(build, "app", "pelloquin")
    if not os.access(program, os.X_OK):
        sys.exit(f"bench_idle: no program at {program}")
    home = os.path.join(tmp, label)
    os.makedirs(os.path.join(home, "data"))
    shutil.copy(program, home)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data",
                             "config.ini"), os.path.join(home, "data"))
    kit_env = dict(env, QT_QPA_PLATFORM="xcb", DRUMKIT_MIDI_BACKEND="fluidsynth")
    for name in ("DRUMKIT_AUDIO_FILE", "DRUMKIT_AUDIO_DRIVER", "DRUMKIT_PERIOD_SIZE",
                 "DRUMKIT_PERIODS", "DRUMKIT_SOUNDFONT"):
        kit_env.pop(name, None)
    log = open(os.path.join(tmp, label + ".log"), "w")
    proc = subprocess.Popen([os.path.join(home, "pelloquin")], cwd=home, env=kit_env,
                            stdout=log, stderr=log)
    return proc


def window_of(pid, display):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                          "^frmmain$"], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout.split()
    return out[0] if out else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--before", help="another build of the drum kit to compare with")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--strikes", type=int, default=10)
    parser.add_argument("--threads", action="store_true", help="idle figures per thread too")
    args = parser.parse_args()
    for tool in ("pulseaudio", "parec", "Xvfb", "xdotool", "fluidsynth"):
        if shutil.which(tool) is None:
            sys.exit(f"bench_idle: {tool} is missing (scripts/setup-deps.sh installs it)")

    tmp = tempfile.mkdtemp(prefix="drumkit-bench-idle-")
    runtime = os.path.join(tmp, "run")
    os.mkdir(runtime, 0o700)
    env = {k: v for k, v in os.environ.items() if k != "PULSE_SERVER"}
    env.update(XDG_RUNTIME_DIR=runtime, HOME=tmp)
    procs = []

    def cleanup():
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if os.environ.get("BENCH_IDLE_KEEP"):
            print("kept", tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)

    try:
        server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "-F", "/dev/null", "--log-target=file:/dev/null",
             f"--load=module-null-sink sink_name=bench rate={RATE} channels=2",
             "--load=module-native-protocol-unix"], env=env)
        procs.append(server)
        wait_for(lambda: os.path.exists(os.path.join(runtime, "pulse", "native")), 10,
                 "the sound server did not start")

        displayfd_r, displayfd_w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(displayfd_w), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=[displayfd_w], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        os.close(displayfd_w)
        display = ":" + os.read(displayfd_r, 64).decode().split()[0]
        env["DISPLAY"] = display

        kits = [("drum kit", args.build)]
        if args.before:
            kits.append(("drum kit before", args.before))
        started = {}
        for label, build in kits:
            proc = start_kit(label.replace(" ", "-"), build, tmp, env)
            procs.append(proc)
            wait_for(lambda: window_of(proc.pid, display) is not None, 30,
                     f"{label}: no window (see its log)")
            started[label] = proc
        cli = subprocess.Popen(
            ["fluidsynth", "-a", "pulseaudio", "-z", "128", "-c", "3", "-r", str(RATE), "-n",
             "-q", SOUNDFONT], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, env=env, text=True)
        procs.append(cli)
        started["fluidsynth command line"] = cli

        monitor = Monitor(env)
        procs.append(monitor.proc)
        time.sleep(5)  # banks loaded, start-up over
        for label, proc in started.items():
            if proc.poll() is not None:
                sys.exit(f"bench_idle: {label} ended (status {proc.returncode})")

        begin = {label: sample(p.pid) for label, p in started.items()}
        threads_begin = {label: per_thread(p.pid) for label, p in started.items()}
        t0 = time.monotonic()
        time.sleep(args.seconds)
        elapsed = time.monotonic() - t0
        end = {label: sample(p.pid) for label, p in started.items()}
        threads_end = {label: per_thread(p.pid) for label, p in started.items()}
        idle = {}
        for label, p in started.items():
            cpu = (end[label][0] - begin[label][0]) / 1e9 / elapsed * 100
            wakes = (end[label][1] - begin[label][1]) / elapsed
            idle[label] = (cpu, wakes, resident_mb(p.pid))

        keyboard = Keyboard(display)
        latency = {}
        for label, _ in kits:
            wid = window_of(started[label].pid, display)
            subprocess.run(["xdotool", "windowactivate", "--sync", wid], env=env,
                           capture_output=True)
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env,
                           capture_output=True)
            latency[label] = [monitor.strike(lambda: keyboard.key("z"), 3.0)
                              for _ in range(args.strikes)]

        def typed():
            cli.stdin.write("noteon 9 36 127\n")
            sent = time.monotonic()
            cli.stdin.flush()
            return sent

        latency["fluidsynth command line"] = [monitor.strike(typed, 3.0)
                                              for _ in range(args.strikes)]

        print(f"idle, over {elapsed:.1f} s, all at once on one sound server:")
        print(f"  {'':26} {'CPU % of a core':>16} {'wake-ups/s':>11} {'resident MB':>12}")
        for label, (cpu, wakes, rss) in idle.items():
            print(f"  {label:26} {cpu:16.2f} {wakes:11.0f} {rss:12.0f}")
        if args.threads:
            for label in started:
                print(f"  {label}, per thread:")
                for name, (cpu, wakes) in threads_end[label].items():
                    cpu0, wakes0 = threads_begin[label].get(name, (0, 0))
                    print(f"    {name:24} {(cpu - cpu0) / 1e9 / elapsed * 100:16.2f} "
                          f"{(wakes - wakes0) / elapsed:11.0f}")
        cli_cpu = idle["fluidsynth command line"][0]
        print(f"  the command line costs {cli_cpu / max(idle['drum kit'][0], 1e-9):.1f} times "
              f"the drum kit's CPU")
        print(f"key to sound at the sink's monitor, after {3.0:.0f} s of silence each, ms:")
        for label, times in latency.items():
            got = sorted(t * 1000 for t in times if t is not None)
            missed = len(times) - len(got)
            if not got:
                print(f"  {label:26} no sound")
                continue
            print(f"  {label:26} median {statistics.median(got):5.1f}  min {got[0]:5.1f}  "
                  f"max {got[-1]:5.1f}  ({len(got)} strikes{', %d missed' % missed if missed else ''})")
    finally:
        cleanup()


if __name__ == "__main__":
    main()
