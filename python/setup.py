"""The extension module qhzarn._qhzarn, built by the project's CMake build (target
qhzarn_python) for the Python that runs this, and the version from the project's CMakeLists.txt."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT_DIR = pathlib.Path(__file__).resolve().parent.parent
MODULE_TARGET = "qhzarn_python"


def project_version():
    found = re.search(r"project\(QhToZarn VERSION ([0-9.]+)", (PROJECT_DIR / "CMakeLists.txt").read_text())
    if found is None:
        sys.exit(f"setup.py: no project version in {PROJECT_DIR / 'CMakeLists.txt'}")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project without its tests and builds the extension alone."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(PROJECT_DIR), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                     "-DQHZARN_BUILD_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", MODULE_TARGET, "--parallel", jobs], check=True)
        built = build_dir / "python" / pathlib.Path(self.get_ext_filename(ext.name))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("qhzarn._qhzarn", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
