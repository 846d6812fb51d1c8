#!/usr/bin/env python3
"""Crash campaign of vesk: random SIGKILLs of senders, listeners, hook checks
and one-shot polls while messages flow, then an account of every message.

Each round runs in a home of its own: sender loops send numbered messages
(some senders are killed at a random moment of their run), listeners
deliver them (killed now and then, and started again), hook checks and
one-shot polls compete for them (a part of them killed at a random moment).
Every process writes its standard output to a file of its own, so the lines
of a killed process stay behind. When the round's quota of acknowledged
sends is reached, the killing stops, the listeners are stopped, a last poll
takes what is left (the claims of killed consumers come back to it), and
SQLite checks the database (PRAGMA integrity_check).

Per round and in total it reports: acknowledged sends (exit status 0),
acknowledged messages never delivered (lost), messages delivered more than
once (twice), and among those the ones the documented moment explains: a
consumer killed after writing the message's line and before marking it
delivered, seen as a killed consumer whose last line is that message.

  bench/vesk_crash_campaign.py [VESK]   (default build/vesk/vesk)
  ROUNDS=20 SENDS=220 SEED=... to change the rounds, the acknowledged sends
  per round and the random seed.

Exit status 0 when nothing was lost, nothing was delivered twice outside the
documented moment and every integrity check said ok; 1 otherwise.
"""

import fcntl
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
ROOT = Path(__file__).resolve().parent.parent
VESK = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "vesk" / "vesk").resolve()
ROUNDS = int(os.environ.get("ROUNDS", "20"))
SENDS = int(os.environ.get("SENDS", "220"))
SEED = int(os.environ.get("SEED", str(int(time.time()))))
CHANNEL = "crash"
SENDERS = 4
LISTENERS = 2

# How often each kind of process is killed, and within how long after its
# start (the moment is drawn uniformly).
KILL_SEND = (0.15, 0.030)
KILL_ONE_SHOT = (0.40, 0.040)
LISTENER_LIFE = (0.05, 0.60)  # a listener lives this long (uniform) before its SIGKILL
# Listeners with a slow pulse and one-shot consumers that come now and then
# let backlogs build up, so that a consumer claims many messages at once and
# can be killed anywhere in the middle of printing them.
LISTENER_PULSES_MS = (10, 50, 250)
ONE_SHOT_PAUSE = (0.0, 0.060)


class Process:
    def __init__(self, kind, popen, out_path):
        self.kind = kind
        self.popen = popen
        self.out_path = out_path
        self.killed = False
        self.reader = None


def slow_copy(read_end, out_path):
    """Copies a pipe to a file to its end, a little at a time."""
    with open(out_path, "wb") as out:
        while True:
            chunk = os.read(read_end, 256)
            if not chunk:
                break
            out.write(chunk)
            time.sleep(0.002)
    os.close(read_end)


class Round:
    def __init__(self, number, rng):
        self.number = number
        self.rng = rng
        self.dir = Path(tempfile.mkdtemp(prefix=f"vesk_crash_{number}_"))
        self.home = self.dir / "home"
        self.home.mkdir()
        self.env = dict(os.environ, HOME=str(self.home), ZAF_HOME=str(self.home / ".zaf"),
                        VESK_SESSION_ID="")
        self.lock = threading.Lock()
        self.processes = []
        self.acknowledged = set()
        self.sent_tried = 0
        self.counter = 0
        self.done = threading.Event()

    def start(self, kind, args, stdin=None):
        """Starts vesk. A consumer's standard output is a pipe of one page
        read slowly into a file, as a busy reader would: it fills while the
        consumer prints a backlog, so a kill lands in the middle of that."""
        with self.lock:
            self.counter += 1
            out_path = self.dir / f"{kind}-{self.counter}.out"
        consumer = kind != "send"
        if consumer:
            read_end, write_end = os.pipe()
            fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
            stdout = write_end
        else:
            stdout = subprocess.DEVNULL
        popen = subprocess.Popen([str(VESK)] + args, env=self.env, stdout=stdout,
                                 stderr=subprocess.DEVNULL,
                                 stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL)
        process = Process(kind, popen, out_path)
        if consumer:
            os.close(write_end)
            process.reader = threading.Thread(target=slow_copy, args=(read_end, out_path))
            process.reader.start()
        if stdin is not None:
            try:
                popen.stdin.write(stdin)
                popen.stdin.close()
            except BrokenPipeError:
                pass
        with self.lock:
            self.processes.append(process)
        return process

    def kill_later(self, process, chance, within):
        """Kills the process at a random moment of its first `within` seconds
        with probability `chance`; returns once it has ended."""
        if self.rng.random() < chance:
            deadline = time.monotonic() + self.rng.uniform(0, within)
            while time.monotonic() < deadline and process.popen.poll() is None:
                time.sleep(0.002)
            if process.popen.poll() is None:
                process.popen.send_signal(signal.SIGKILL)
                process.killed = True
        return process.popen.wait()

    def session_id(self):
        info = self.home / ".zaf" / "veskery" / CHANNEL / "info.json"
        try:
            return json.loads(info.read_text())["session_id"]
        except (OSError, ValueError, KeyError):
            return None

    # ---- actors ------------------------------------------------------------

    def sender(self, index):
        while not self.done.is_set():
            with self.lock:
                self.sent_tried += 1
                body = f"r{self.number}-s{index}-{self.sent_tried}-" + "x" * 400
            process = self.start("send", ["send", CHANNEL, f"s{index}"], (body + "\n").encode())
            status = self.kill_later(process, *KILL_SEND)
            if status == 0:
                with self.lock:
                    self.acknowledged.add(body)
                    if len(self.acknowledged) >= SENDS:
                        self.done.set()

    def listener(self):
        while not self.done.is_set():
            pulse = str(self.rng.choice(LISTENER_PULSES_MS))
            process = self.start("listen", ["poll", CHANNEL, "listen", "--pulse-interval", pulse])
            life = time.monotonic() + self.rng.uniform(*LISTENER_LIFE)
            while time.monotonic() < life and not self.done.is_set():
                time.sleep(0.005)
            if not self.done.is_set():
                process.popen.send_signal(signal.SIGKILL)
                process.killed = True
                process.popen.wait()
            else:
                self.listeners_left.append(process)

    def one_shot(self):
        while not self.done.is_set():
            if self.rng.random() < 0.5:
                session = self.session_id()
                if session is None:
                    time.sleep(0.005)
                    continue
                process = self.start("hook", ["hook-check"], f'{{"session_id":"{session}"}}'.encode())
            else:
                process = self.start("poll", ["poll", CHANNEL])
            self.kill_later(process, *KILL_ONE_SHOT)
            time.sleep(self.rng.uniform(*ONE_SHOT_PAUSE))

    # ---- the round ---------------------------------------------------------

    def run(self):
        self.listeners_left = []
        threads = [threading.Thread(target=self.sender, args=(i,)) for i in range(SENDERS)]
        threads += [threading.Thread(target=self.listener) for _ in range(LISTENERS)]
        threads += [threading.Thread(target=self.one_shot) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        # No more killing: the last listeners are asked to stop, and a poll
        # takes whatever is left, the claims of killed consumers included.
        subprocess.run([str(VESK), "stop", CHANNEL], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        for process in self.listeners_left:
            try:
                process.popen.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.popen.kill()
                process.popen.wait()
        for _ in range(2):
            self.start("poll", ["poll", CHANNEL]).popen.wait()
        return self.account()

    def account(self):
        for process in self.processes:
            if process.reader is not None:
                process.reader.join()
        printed = Counter()
        explained = set()
        largest = 0
        for process in self.processes:
            if process.kind not in ("listen", "hook", "poll"):
                continue
            lines = process.out_path.read_bytes().decode("utf-8", "replace").split("\n")
            complete = lines[:-1]  # text after the last line end is a cut line
            bodies = [line.split(": ", 1)[1] for line in complete if ": " in line]
            printed.update(bodies)
            largest = max(largest, len(bodies))
            if process.killed and bodies:
                explained.add(bodies[-1])
        lost = sorted(b for b in self.acknowledged if printed[b] == 0)
        twice = sorted(b for b, n in printed.items() if n > 1)
        twice_explained = [b for b in twice if b in explained and printed[b] == 2]
        db = sqlite3.connect(self.home / ".zaf" / "vesk.db")
        integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
        db.close()
        killed = Counter(p.kind for p in self.processes if p.killed)
        started = Counter(p.kind for p in self.processes)
        result = {
            "acknowledged": len(self.acknowledged),
            "unacknowledged_delivered": sum(1 for b in printed if b not in self.acknowledged),
            "lost": lost,
            "twice": twice,
            "twice_explained": twice_explained,
            "integrity": integrity,
            "largest": largest,
            "killed": killed,
            "started": started,
        }
        if not lost and all(b in twice_explained for b in twice) and integrity == "ok":
            subprocess.run(["rm", "-rf", str(self.dir)])
        else:
            result["kept"] = str(self.dir)
        return result


def short(bodies):
    """The first few message names, without their padding."""
    return ", ".join(b.split("-x", 1)[0] for b in bodies[:5]) + (" ..." if len(bodies) > 5 else "")


def main():
    if not VESK.is_file():
        sys.exit(f"no vesk at {VESK} (build it first)")
    rng = random.Random(SEED)
    print(f"vesk crash campaign: {VESK}, {ROUNDS} rounds, {SENDS} acknowledged sends each, "
          f"seed {SEED}")
    totals = Counter()
    failed = False
    for number in range(1, ROUNDS + 1):
        r = Round(number, rng).run()
        unexplained = [b for b in r["twice"] if b not in r["twice_explained"]]
        totals["acknowledged"] += r["acknowledged"]
        totals["lost"] += len(r["lost"])
        totals["twice"] += len(r["twice"])
        totals["twice_explained"] += len(r["twice_explained"])
        totals["unacknowledged_delivered"] += r["unacknowledged_delivered"]
        for kind, n in r["killed"].items():
            totals["killed " + kind] += n
        for kind, n in r["started"].items():
            totals["started " + kind] += n
        ok = not r["lost"] and not unexplained and r["integrity"] == "ok"
        failed |= not ok
        kills = ", ".join(f"{k} {n}/{r['started'][k]}" for k, n in sorted(r["killed"].items()))
        print(f"round {number:2}: {r['acknowledged']} acknowledged, lost {len(r['lost'])}, "
              f"twice {len(r['twice'])} ({len(r['twice_explained'])} in the documented moment), "
              f"integrity {r['integrity']}; killed {kills}; most lines from one consumer "
              f"{r['largest']}"
              + ("" if ok else f"  FAILED, kept {r.get('kept')}: lost {short(r['lost'])}, "
                 f"twice outside the documented moment {short(unexplained)}"))
    print(f"total: {ROUNDS} rounds, {totals['acknowledged']} acknowledged sends, "
          f"lost {totals['lost']}, twice {totals['twice']} "
          f"({totals['twice_explained']} in the documented moment, "
          f"{totals['twice'] - totals['twice_explained']} outside it), "
          f"{totals['unacknowledged_delivered']} messages of killed senders delivered")
    kinds = ["send", "listen", "hook", "poll"]
    print("killed: " + ", ".join(f"{k} {totals['killed ' + k]} of {totals['started ' + k]}"
                                 for k in kinds))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
