"""Builds the wheel of the Python module tavora with the project's own CMake.

`pip install --no-build-isolation --no-index ./python` comes here (through pyproject.toml and
setuptools). The module is the CMake target tavora_python: it is configured from the project's
top CMakeLists.txt in Release, without the window, the tests, the benchmarks and the fuzz
targets, and only that target is built, so the core is compiled with the project's own flags
(floating point pinned: -ffp-contract=off, no fast-math) and its numbers are those of the tool.
The built shared object goes into the wheel as it is.

Nothing is written into the source tree: setuptools' build folder, its egg-info and the CMake
build all live in a scratch folder of the system's temporary directory that is removed at the
end. With TAVORA_WHEEL_BUILD_DIR=DIR they live in DIR instead and are kept, so that a second
install rebuilds only what changed. CMAKE_BUILD_PARALLEL_LEVEL caps the compile jobs (default:
every core); a ccache on PATH is used as the compiler launcher (same compiler, same flags).

The version is the one of project(Tavora VERSION ...) in the top CMakeLists.txt, the number the
tool's --version shows; the configured CMake project is checked to give the same.
"""

import atexit
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
TOP = ROOT / "CMakeLists.txt"


def fail(message):
    sys.exit(f"tavora setup.py: {message}")


def project_version():
    """The X.Y.Z of project(Tavora VERSION X.Y.Z ...) in the top CMakeLists.txt."""
    try:
        text = TOP.read_text(encoding="utf-8")
    except OSError as error:
        fail(f"{TOP}: cannot read the project's CMakeLists.txt ({error.strerror}); the module is "
             "built from a whole source tree, python/ inside it")
    found = re.search(r"^\s*project\(\s*Tavora\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)\b", text, re.M)
    if not found:
        fail(f"{TOP}: no 'project(Tavora VERSION X.Y.Z' line to take the version from")
    return found.group(1)


def scratch_folder():
    """Where setuptools and CMake build: outside the source tree, kept only when asked for."""
    kept = os.environ.get("TAVORA_WHEEL_BUILD_DIR")
    if kept:
        folder = Path(kept).resolve()
        if folder == ROOT or ROOT in folder.parents:
            fail(f"TAVORA_WHEEL_BUILD_DIR={kept} is inside the source tree {ROOT}: name a folder outside it")
        folder.mkdir(parents=True, exist_ok=True)
        return folder
    folder = Path(tempfile.mkdtemp(prefix="tavora-wheel-"))
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


VERSION = project_version()
SCRATCH = scratch_folder()


def cmake_cache(build):
    values = {}
    for line in (build / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        found = re.match(r"^([A-Za-z_][A-Za-z0-9_]*):[A-Z]+=(.*)$", line)
        if found:
            values[found.group(1)] = found.group(2)
    return values


class CMakeBuild(build_ext):
    """Builds the extension as the CMake target tavora_python and copies its shared object."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if not cmake:
            fail("cmake is not on PATH (Debian: apt-get install cmake)")
        build = SCRATCH / "cmake"
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTAVORA_GUI=OFF", "-DTAVORA_TESTS=OFF", "-DTAVORA_BENCH=OFF", "-DTAVORA_FUZZ=OFF",
            "-DTAVORA_PYTHON=ON", "-DTAVORA_PYTHON_REQUIRED=ON",
            # The interpreter running this build, whose headers and extension suffix the
            # module needs: a venv's python, a conda env's, not necessarily /usr/bin/python3.
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        if shutil.which("ccache"):
            configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        try:  # pybind11 installed as a Python package (pip or conda) knows where its CMake files are
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except (ImportError, AttributeError):
            pass  # Debian's pybind11-dev, found by CMake in /usr/lib/cmake/pybind11
        subprocess.run(configure, check=True)

        configured = cmake_cache(build).get("CMAKE_PROJECT_VERSION")
        if configured != VERSION:
            fail(f"{TOP}: CMake configures version {configured}, this script read {VERSION}")

        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run([cmake, "--build", str(build), "--target", "tavora_python", "--parallel", jobs],
                       check=True)

        built = build / "python" / f"tavora{sysconfig.get_config_var('EXT_SUFFIX')}"
        if not built.is_file():
            fail(f"{built}: the CMake build made no module of this name for {sys.executable}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=VERSION,
    packages=[],
    py_modules=[],
    ext_modules=[Extension("tavora", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={
        "build": {"build_base": str(SCRATCH / "setuptools")},
        "egg_info": {"egg_base": str(SCRATCH)},
    },
    zip_safe=False,
)
