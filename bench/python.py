"""The aafpack Python module beside the ways a Python program has without
it: read_aaf a call against a process of `aafident aaf` a file and against
olefile reading the same streams; threads 1 to all cores on 2,000 small
files; python3 -m aafpack.scan on a LocalCluster against one aafident
process over the same files. Writes the times as JSON to OUT.
    python.py MODULE_DIR AAFIDENT AAF_FIXTURE WORK OUT [RUNS]
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import time

module_dir, aafident, fixture, work, out = sys.argv[1:6]
runs = int(sys.argv[6]) if len(sys.argv) > 6 else 10
sys.path.insert(0, module_dir)
import aafpack  # noqa: E402
import olefile  # noqa: E402


def best(f, repeat):
    """The least time of `repeat` calls of f."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def olefile_identifications(path):
    """What read_aaf reads, through olefile: the Header's properties, the
    identification list's index and each element's properties."""
    with olefile.OleFileIO(path) as ole:
        ole.openstream("Header-2/properties").read()
        names = [e for e in ole.listdir(streams=True, storages=False)
                 if len(e) == 3 and e[0] == "Header-2" and e[1].startswith("Identifi-ionList")]
        ole.openstream("Header-2/Identifi-ionList-3b06 index").read()
        return [ole.openstream("/".join(e)).read() for e in names]


os.makedirs(work, exist_ok=True)
results = {}

# One AAF file of 1 GB with 512-byte sectors, nearly all of it an essence
# stream (sparse): a call, a process, olefile.
large = os.path.join(work, "large")
os.makedirs(large, exist_ok=True)
subprocess.run([fixture, large, "--essence", str(1 << 30), "512"], check=True)
path = os.path.join(large, "essence.aaf")
calls = 200
results["read_aaf"] = best(lambda: [aafpack.read_aaf(path) for _ in range(calls)], 5) / calls
results["process"] = best(lambda: subprocess.run([aafident, "aaf", "--json", path],
                                                 stdout=subprocess.DEVNULL, check=True), runs)
results["olefile"] = best(lambda: olefile_identifications(path), max(3, runs // 3))

# 2,000 small AAF files: threads, the scan, one process.
small = os.path.join(work, "small")
os.makedirs(small, exist_ok=True)
subprocess.run([fixture, small, "--essence", "4096", "4096"], check=True)
files = [os.path.join(small, f"{n:04}.aaf") for n in range(2000)]
for f in files:
    shutil.copyfile(os.path.join(small, "essence.aaf"), f)
os.remove(os.path.join(small, "essence.aaf"))
cores = os.cpu_count() or 1
results["cores"] = cores
for threads in sorted({1, cores}):
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        results[f"threads_{threads}"] = best(lambda: list(pool.map(aafpack.read_aaf, files)), 3)
results["files"] = len(files)
results["one_process"] = best(lambda: subprocess.run([aafident, "aaf", "--json", *files],
                                                     stdout=subprocess.DEVNULL, check=True), 3)
env = dict(os.environ, PYTHONPATH=module_dir)
results["scan"] = best(lambda: subprocess.run(
    [sys.executable, "-m", "aafpack.scan", small, "--workers", str(cores)],
    stdout=subprocess.DEVNULL, check=True, env=env), 3)

json.dump(results, open(out, "w"), indent=1)
shutil.rmtree(work)
