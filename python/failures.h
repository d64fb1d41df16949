#pragma once
// How the core's failures reach Python: the exception type of each kind of failure, made
// once when the module is imported, and the one function that raises them.

#include <pybind11/pybind11.h>

#include "common/failure.h"

namespace tavora::python {

// tavora.FileError (an OSError and a ValueError) and tavora.RefusedError (a ValueError).
void BindExceptionTypes(pybind11::module_& module);

// A failure of the core as the Python exception of its kind, with its message: MemoryError
// for memory, KeyboardInterrupt for a stopped run, tavora.FileError for a file or folder,
// tavora.RefusedError for valid inputs that no run takes, and ValueError for a bad argument.
[[noreturn]] void Raise(const Failure& failure);

}  // namespace tavora::python
