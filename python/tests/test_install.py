"""The module installs as Python users install it, offline, from Debian's
packages: pip into a virtual environment, and a wheel; either reads as the
build tree's module does."""

import subprocess
import sys
import zipfile

from conftest import BUILD, ROOT, aafpack


def run(*command, **kw):
    return subprocess.run(list(map(str, command)), check=True, capture_output=True,
                          timeout=1800, **kw)


def test_pip_install_in_a_venv_and_a_wheel(tmp_path, aaf_files):
    env_dir = tmp_path / "env"
    run(sys.executable, "-m", "venv", "--system-site-packages", env_dir)
    # The CMake build is kept between runs beside the build tree.
    environment = {"AAFPACK_CMAKE_BUILD_DIR": str(BUILD.parent / "python-package"),
                   "PATH": "/usr/bin:/bin", "HOME": str(tmp_path)}
    run(env_dir / "bin" / "pip", "install", "--no-build-isolation", "--no-index",
        ROOT / "python", env=environment)
    path = next(p for p in aaf_files if p.name == "little512.aaf")
    out = run(env_dir / "bin" / "python", "-c",
              "import aafpack, sys; f = aafpack.read_aaf(sys.argv[1]); "
              "print(aafpack.__file__); print(f.identifications[-1].company_name)",
              path, cwd=tmp_path).stdout.decode().splitlines()
    assert out[0].startswith(str(env_dir))
    assert out[1] == aafpack.read_aaf(path).identifications[-1].company_name

    run(sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir",
        tmp_path / "dist", ROOT / "python", env=environment)
    wheel = next((tmp_path / "dist").glob("aafpack-*.whl"))
    names = zipfile.ZipFile(wheel).namelist()
    assert any(n.startswith("aafpack/_aafpack.") and n.endswith(".so") for n in names)
    assert {"aafpack/__init__.py", "aafpack/__init__.pyi", "aafpack/py.typed",
            "aafpack/scan.py"} <= set(names)
