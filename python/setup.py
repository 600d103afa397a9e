"""Builds aafpack._aafpack with the project's CMake build (the libraries and
the module, nothing else), so that `pip install ./python` and
`python3 -m build --wheel --no-isolation python` make the module that the
test suite tests. AAFPACK_CMAKE_BUILD_DIR keeps that build between runs."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(os.environ.get("AAFPACK_CMAKE_BUILD_DIR")
                     or Path(self.build_temp).resolve() / "cmake")
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DAAFPACK_BUILD_PYTHON=ON",
                        "-DAAFPACK_BUILD_QT=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_aafpack"], check=True)
        built = next((build / "python" / "aafpack").glob("_aafpack.*"))
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("aafpack._aafpack", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
