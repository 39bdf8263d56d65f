"""How the service's recognition feels on two cores.

- Import: `tovask --json transcribe FILE` to the session's `ready` (as the daemon records
  it), through the real client and daemon, beside faster-whisper transcribing the same
  file by itself with the same options (its own decoder included), in the same run; in
  wall time, and in processor time (the daemon, its decoder and the clients against the
  engine's process), which a machine busy with other work disturbs far less. Target: at
  most 1.2 times the engine.
- Live: the recogniser on the pieces a live session cuts from 120 s of speech; the
  real-time factor is the recognition time over the speech's length, target at most 0.5.

Run with the service's environment (service/dev-venv.sh) and a prepared model:
    build/sanitize/service-venv/bin/python bench/service/recognition_bench.py [--model M] [--rounds N]
The process pins itself (and the daemon it starts) to two cores, as `taskset -c 0,1` would.
"""

from __future__ import annotations

import argparse
import json
import os
import resource
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from faster_whisper import WhisperModel  # type: ignore[import-untyped]

from tovask.core.chunker import Chunker
from tovask.recognition import models
from tovask.recognition.decode import SAMPLE_RATE, decode
from tovask.recognition.recognizer import load

SENTENCES = [
    "The meeting has been moved to Thursday afternoon in the large conference room.",
    "Please call Stella and ask her to bring these things with her from the store.",
    "We need to finish the report before the end of the week.",
    "Open the window and let the fresh air into the kitchen.",
    "Remember to water the plants while I am away on holiday.",
    "A good night of sleep makes a big difference to your mood.",
    "The train to the city leaves from the second platform at noon.",
    "My sister prefers green tea, but I would rather have coffee.",
]
LENGTHS = (5, 30, 120)
APP_ARGUMENTS = ["--model", models.APP_MODEL_NAME, "--language", "auto", "--native-backend", "metal"]


def speech(folder: Path, seconds: int) -> Path:
    """seconds of flite's speech, sentences one after another with short pauses, as WAV."""
    parts = []
    for i, text in enumerate(SENTENCES):
        part = folder / f"sentence-{i}.wav"
        if not part.exists():
            subprocess.run(["flite", "-voice", "slt", "-t", text, "-o", str(part)], check=True)
        parts.append(part)
    spoken = folder / "all.wav"
    if not spoken.exists():
        subprocess.run(["sox", *map(str, parts), str(spoken), "pad", "0", "0.4"], check=True)
    target = folder / f"speech-{seconds}s.wav"
    # Repeated to length, then cut; sox speaks the length in seconds.
    repeats = str(seconds // 20 + 1)
    subprocess.run(["sox", str(spoken), "-r", "16000", "-c", "1", str(target), "repeat", repeats,
                    "trim", "0", str(seconds)], check=True)
    return target


class Service:
    """The service installed in a private home, as Tovask runs it."""

    def __init__(self, home: Path, model: str) -> None:
        self.home = home
        (home / "run").mkdir(mode=0o700, parents=True)
        (home / ".local/bin").mkdir(parents=True)
        (home / ".local/bin/tovask").symlink_to(Path(sys.executable).parent / "tovask")
        (home / ".config/tovask").mkdir(parents=True)
        (home / ".config/tovask/settings.json").write_text(json.dumps({"model": model, "language": "en"}))
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "PYTHONPATH"}
        self.env.update(HOME=str(home), XDG_RUNTIME_DIR=str(home / "run"))
        # The model stays where the hub and the preparation put it.
        self.env.update(HF_HOME=os.environ.get("HF_HOME", str(Path.home() / ".cache/huggingface")),
                        XDG_CACHE_HOME=str(models.converted_cache().parent.parent))

    def data(self, *argv: str) -> dict[str, object]:
        done = subprocess.run([str(self.home / ".local/bin/tovask"), "--json", *argv], env=self.env, cwd=self.home,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=80, check=False)
        reply = json.loads(done.stdout)
        if reply.get("ok") is not True:
            raise SystemExit(f"tovask {' '.join(argv)}: {reply}")
        data: dict[str, object] = reply["data"]
        return data

    def daemon_pid(self) -> int:
        with socket.socket(socket.AF_UNIX) as connection:
            connection.connect(str(self.home / "run/tovask/daemon.sock"))
            credentials = connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        pid: int = struct.unpack("3i", credentials)[0]
        return pid

    def processor(self) -> float:
        """Processor seconds of the daemon, the decoders it ran and the clients run so far."""
        try:
            fields = Path(f"/proc/{self.daemon_pid()}/stat").read_text().rsplit(")", 1)[1].split()
            ticks = sum(int(value) for value in fields[11:15])  # its own and its children's
        except OSError:
            ticks = 0  # no daemon yet: the first command starts it
        clients = resource.getrusage(resource.RUSAGE_CHILDREN)
        return ticks / os.sysconf("SC_CLK_TCK") + clients.ru_utime + clients.ru_stime

    def imported(self, path: Path) -> tuple[float, float]:
        """Seconds from the command to the session's `ready`, and the processor time spent.

        Tovask does not poll an import: the service opens the transcript when it is done. The
        session's file is watched here instead, every 20 ms, which costs next to nothing
        beside recognition, where a command each time would take a core of its own.
        """
        start, start_processor = time.perf_counter(), self.processor()
        session_id = str(self.data("transcribe", str(path), "--no-wait", "--no-retain-audio", "--no-open",
                                   *APP_ARGUMENTS)["session_id"])
        record = self.home / ".local/share/tovask" / session_id / "session.json"
        while (state := _state(record)) not in ("ready", "failed"):
            time.sleep(0.02)
        elapsed = time.perf_counter() - start
        if state != "ready":
            raise SystemExit(f"the import of {path.name} failed")
        return elapsed, self.processor() - start_processor

    def stop(self) -> None:
        subprocess.run([sys.executable, "-m", "tovask.daemon", "--stop"], env=self.env, cwd=self.home, check=False)


def _state(record: Path) -> str:
    try:
        value = json.loads(record.read_text())
    except (OSError, ValueError):
        return ""  # not written yet, or being replaced
    return str(value.get("state", "")) if isinstance(value, dict) else ""


def engine_alone(model: WhisperModel, path: Path) -> tuple[float, float]:
    """Seconds faster-whisper takes for the file, and the processor time it spent."""
    start, start_processor = time.perf_counter(), time.process_time()
    pieces, _info = model.transcribe(str(path), language="en", beam_size=5, vad_filter=True, word_timestamps=True)
    for _ in pieces:
        pass
    return time.perf_counter() - start, time.process_time() - start_processor


def live_factors(model_folder: Path, audio: Path) -> tuple[float, float]:
    """The real-time factor in wall time, and in processor time over the two cores: the
    second is what an idle two-core machine would take, the first what this one did."""
    recognizer = load(str(model_folder))
    samples = decode(audio)
    chunker = Chunker()
    wall = processor = 0.0
    block = SAMPLE_RATE // 10  # what the recorder delivers at a time
    pieces = [samples[i : i + block] for i in range(0, len(samples), block)]
    for chunk in [c for piece in pieces for c in chunker.feed(piece)] + chunker.flush():
        start, start_processor = time.perf_counter(), time.process_time()
        recognizer.transcribe(chunk.samples, language="en")
        wall += time.perf_counter() - start
        processor += time.process_time() - start_processor
    seconds = len(samples) / SAMPLE_RATE
    return wall / seconds, processor / 2 / seconds


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--model", default=models.DEFAULT_MODEL)
    parser.add_argument("--rounds", type=int, default=4)
    options = parser.parse_args()
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])

    folder = Path(tempfile.mkdtemp(prefix="bench-service-"))
    try:
        model_folder = models.prepare(options.model)
        files = {seconds: speech(folder, seconds) for seconds in LENGTHS}
        engine = WhisperModel(str(model_folder), device="cpu", compute_type="int8", cpu_threads=2)
        service = Service(folder / "home", options.model)
        try:
            # Both sides once before timing: the daemon starts and loads the model, and each
            # side's first recognition sets up its speech detector.
            service.imported(files[LENGTHS[0]])
            engine_alone(engine, files[LENGTHS[0]])
            print(f"model {options.model}, {options.rounds} rounds on cores {sorted(os.sched_getaffinity(0))}")
            print(f"{'speech':>8} {'service':>9} {'engine':>9} {'ratio':>7}   processor time: "
                  f"{'service':>9} {'engine':>9} {'ratio':>7}  (target <= 1.2)")
            for seconds, path in files.items():
                ours: list[tuple[float, float]] = []
                theirs: list[tuple[float, float]] = []
                for round_ in range(options.rounds):
                    # Taken in turns, each first every other round, so a busy moment of the
                    # machine falls on both alike.
                    if round_ % 2:
                        ours.append(service.imported(path))
                    theirs.append(engine_alone(engine, path))
                    if not round_ % 2:
                        ours.append(service.imported(path))
                wall = [statistics.median(t[0] for t in runs) for runs in (ours, theirs)]
                processor = [statistics.median(t[1] for t in runs) for runs in (ours, theirs)]
                print(f"{seconds:>7}s {wall[0]:>8.2f}s {wall[1]:>8.2f}s {wall[0] / wall[1]:>7.2f}   "
                      f"{'':>15}{processor[0]:>8.2f}s {processor[1]:>8.2f}s {processor[0] / processor[1]:>7.2f}")
        finally:
            service.stop()
        del engine
        live_wall, live_processor = live_factors(model_folder, files[LENGTHS[-1]])
        print(f"live real-time factor {live_wall:.2f} in wall time, {live_processor:.2f} in processor time"
              "  (target <= 0.5)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
