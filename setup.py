"""`pip install <clone>` builds the Python module with python/setup.py, as `pip install ./python` does."""

import runpy
from pathlib import Path

runpy.run_path(str(Path(__file__).resolve().parent / "python" / "setup.py"), run_name="__main__")
