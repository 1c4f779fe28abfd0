"""Whole-process wall time of a command, for the peer benches.

A wait with a timeout (subprocess.run(timeout=...)) polls in sleeps that
double up to 50 ms, which rounds every short run up to its next poll (a
10 ms run reads 16 ms, a 20 ms one 32 ms). Here the wait blocks in the
kernel and a timer kills the process at the timeout."""
import subprocess, threading, time


def timed_run(cmd, timeout, stdout=subprocess.DEVNULL):
    """(exit status, or None when the timeout ended it; wall seconds)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.DEVNULL)
    late = threading.Event()

    def kill():
        late.set()
        proc.kill()

    timer = threading.Timer(timeout, kill)
    timer.start()
    try:
        rc = proc.wait()
    finally:
        timer.cancel()
    return (None if late.is_set() else rc), time.perf_counter() - start
