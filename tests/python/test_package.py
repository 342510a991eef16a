"""The package as it is installed: its stub describes the module, everything has a docstring, and
the CMake build's install rules give a package that works on its own."""

import ast
import inspect
import os
import pathlib

import pytest
from conftest import check_installed_package, run_command

import qhzarn
import qhzarn.__main__


def stub_names():
    """The functions, classes and their members that the stub declares."""
    tree = ast.parse((pathlib.Path(qhzarn.__file__).parent / "_qhzarn.pyi").read_text())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        if isinstance(node, ast.ClassDef):
            names |= {f"{node.name}.{member.name}" for member in node.body if isinstance(member, ast.FunctionDef)}
    return names


def test_stub_declares_what_the_module_has():
    module_names = {name for name in qhzarn.__all__ if name != "__version__"}
    module_names |= {f"Converter.{name}" for name in vars(qhzarn.Converter) if not name.startswith("_")}
    assert stub_names() == module_names | {"Converter.__new__"}


def test_everything_has_a_docstring():
    objects = [qhzarn, qhzarn.__main__, qhzarn.convert, qhzarn.max_converted_size, qhzarn.Converter]
    objects += [member for name, member in vars(qhzarn.Converter).items() if not name.startswith("_")]
    assert [obj for obj in objects if not inspect.getdoc(obj)] == []
    assert "strip" in str(inspect.signature(qhzarn.convert))


def test_cmake_install_puts_the_package_under_lib_python3_dist_packages(tmp_path):
    build_dir = os.environ.get("QHZARN_BUILD_DIR")
    if not build_dir:
        pytest.fail("QHZARN_BUILD_DIR must name the CMake build that holds the package")
    cmake = os.environ.get("QHZARN_CMAKE", "cmake")
    run_command([cmake, "--install", build_dir, "--prefix", tmp_path])
    check_installed_package(tmp_path / "lib" / "python3" / "dist-packages")
