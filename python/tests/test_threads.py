"""The module reads in threads: the lock is released while a file is read,
and what threads read is what one thread reads; a file appended to while
others read it reads as before or as after, never in between."""

import concurrent.futures
import threading

from conftest import aafpack


def read_or_error(read, path):
    try:
        return read(path)
    except (aafpack.Error, OSError) as e:
        return (type(e), str(e))


def test_eight_threads_read_a_thousand_files_as_one_thread_does(aaf_files, mxf_files,
                                                               version_files):
    work = [(aafpack.read_aaf, p) for p in aaf_files] + \
           [(aafpack.read_mxf, p) for p in mxf_files] + \
           [(aafpack.version_info, p) for p in version_files]
    work = (work * (1000 // len(work) + 1))[:1000]
    alone = [read_or_error(read, path) for read, path in work]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        together = list(pool.map(lambda w: read_or_error(*w), work))
    assert together == alone


def test_a_file_appended_to_while_read_reads_as_before_or_after(aaf_files, copy_of):
    path = copy_of(next(p for p in aaf_files if p.name == "little4096.aaf"))
    states = [aafpack.read_aaf(path).identifications]
    stop = threading.Event()
    seen = []

    def reader():
        while not stop.is_set():
            seen.append(aafpack.read_aaf(path).identifications)

    threads = [threading.Thread(target=reader) for _ in range(4)]
    for t in threads:
        t.start()
    try:
        for n in range(20):
            ident = aafpack.Identification(company_name=f"writer {n}", product_name="p")
            aafpack.append_aaf(path, ident)
            states.append(aafpack.read_aaf(path).identifications)
    finally:
        stop.set()
        for t in threads:
            t.join()
    assert len(seen) > 0
    assert all(s in states for s in seen)
    assert len(states[-1]) == len(states[0]) + 20
