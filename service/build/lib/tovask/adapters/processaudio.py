"""A recording read from another program's standard output: raw little-endian 32-bit
float samples, one channel at 16 kHz, the format of `parec` as the service runs it and
of `tovask-capture`. A thread drains the pipe as fast as the program writes, so a
slow reader never makes the program drop sound."""

from __future__ import annotations

import os
import queue
import signal
import subprocess
import threading
from collections.abc import Mapping, Sequence

import numpy as np

from tovask.core.ports import Samples, SourceError

BLOCK = 3200  # bytes: 50 ms


class ProcessStream:
    def __init__(self, argv: Sequence[str], *, name: str, env: Mapping[str, str] | None = None) -> None:
        self._name = name
        try:
            self._child = subprocess.Popen(list(argv), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, env=dict(env) if env is not None else None,
                                           close_fds=True)
        except OSError as error:
            raise SourceError(f"{name} cannot start: {error.strerror}.") from None
        self._blocks: queue.Queue[bytes | None] = queue.Queue()
        self._stopped = False
        self._ended = False
        self._remainder = b""
        self._stderr = b""
        threading.Thread(target=self._drain, daemon=True, name=f"read {name}").start()
        threading.Thread(target=self._drain_errors, daemon=True, name=f"errors {name}").start()

    def _drain(self) -> None:
        stdout = self._child.stdout
        while stdout is not None and (block := os.read(stdout.fileno(), 65536)):
            self._blocks.put(block)
        self._blocks.put(None)

    def _drain_errors(self) -> None:
        stderr = self._child.stderr
        while stderr is not None and (block := stderr.read(4096)):
            self._stderr = (self._stderr + block)[-4096:]

    def read(self, timeout: float) -> Samples | None:
        if self._ended:
            return None
        data = [self._remainder]
        try:
            block = self._blocks.get(timeout=timeout)
            while block is not None:
                data.append(block)
                block = self._blocks.get_nowait()
        except queue.Empty:
            pass
        else:
            self._ended = True
        raw = b"".join(data)
        usable = len(raw) - len(raw) % 4
        self._remainder = raw[usable:]
        samples = np.frombuffer(raw[:usable], dtype="<f4").astype(np.float32)
        if self._ended and not len(samples):
            self._child.wait()
            return None
        return samples

    def stop(self) -> None:
        if not self._stopped:
            self._stopped = True
            if self._child.poll() is None:
                self._child.send_signal(signal.SIGTERM)
            try:
                self._child.wait(5)
            except subprocess.TimeoutExpired:
                self._child.kill()
                self._child.wait()
        self._ended = True

    def error(self) -> str | None:
        if self._stopped:
            return None
        self._child.wait()
        lines = self._stderr.decode("utf-8", "replace").strip().splitlines()
        reason = lines[-1] if lines else f"it ended with status {self._child.returncode}"
        return f"{self._name} stopped: {reason}"
