"""pip installs the package offline from a copy of the project, with Debian's setuptools."""

import os
import pathlib
import shutil
import sys

from conftest import check_installed_package, run_command

PROJECT_DIR = pathlib.Path(__file__).resolve().parents[2]
# Left out of the copy: builds, installs and the history.
NOT_COPIED = shutil.ignore_patterns(".git", "build", "out", "*.egg-info", "__pycache__")
# Jobs of pip's build: the other tests run beside it.
BUILD_JOBS = "2"


def test_pip_installs_the_package_offline(tmp_path):
    source = tmp_path / "source"
    shutil.copytree(PROJECT_DIR, source, ignore=NOT_COPIED)
    site_dir = tmp_path / "site"
    pip = [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--target", site_dir]
    run_command([*pip, source / "python"], env={**os.environ, "CMAKE_BUILD_PARALLEL_LEVEL": BUILD_JOBS})
    check_installed_package(site_dir)
