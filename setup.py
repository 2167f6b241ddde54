"""Builds the morvex extension module with the project's CMake (target morvex_python) and
puts it where setuptools packs it. Configuration lives in pyproject.toml."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# Under build/ (ignored by git): the CMake tree of the package build and setuptools' own files.
WORK = ROOT / "build" / "pip"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = WORK / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     f"-DPython3_EXECUTABLE={sys.executable}", "-DMORVEX_PYTHON=ON", "-DMORVEX_GUI=OFF",
                     "-DMORVEX_TESTS=OFF"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(tree), "--target", "morvex_python", "morvex-magick", "-j", jobs],
                       check=True)
        built = sorted((tree / "python").glob("morvex*.so"))
        if not built:
            raise RuntimeError(f"CMake did not build the morvex module in {tree / 'python'}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        # The older image formats: the ImageMagick module, loaded on first use from beside
        # the extension.
        shutil.copyfile(tree / "bin" / "libmorvex-magick.so", target.parent / "libmorvex-magick.so")


WORK.mkdir(parents=True, exist_ok=True)
setup(
    packages=[],  # one extension module, nothing else of the tree
    py_modules=[],
    ext_modules=[Extension("morvex", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(WORK / "setuptools")}, "egg_info": {"egg_base": str(WORK)}},
)
