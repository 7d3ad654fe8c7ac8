#!/usr/bin/python3
# Starts Orca with its debug log written line by line. Orca opens the file
# given with --debug-file through a block buffer and never flushes it, so a
# test reading what Orca said while it runs would find nothing for
# minutes; here the file is opened line-buffered instead. Everything else
# is Orca's own start-up, with the arguments given.
import builtins
import runpy
import sys

_open = builtins.open
_log = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--debug-file=")), None)


def _line_buffered_log(file, mode="r", buffering=-1, *args, **kwargs):
    if _log is not None and file == _log and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = _line_buffered_log
sys.argv = ["/usr/bin/orca"] + sys.argv[1:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
