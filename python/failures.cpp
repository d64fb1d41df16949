#include "failures.h"

#include <new>

namespace py = pybind11;

namespace tavora::python {
namespace {

// The exception types of the failures that are not a bad argument: tavora.FileError (also an
// OSError) for a file or folder that cannot be read or written, tavora.RefusedError for valid
// inputs that the run will not take (cut off, a zero field, another run holding the name).
// Both are ValueErrors too, as every failure of a run has been since the first version, so
// that scripts catching ValueError go on working. Made once, when the module is imported.
PyObject* fileError = nullptr;
PyObject* refusedError = nullptr;

PyObject* MakeExceptionType(py::module_& module, const char* name, py::tuple bases, const char* doc) {
  py::object type =
      py::module_::import("builtins")
          .attr("type")(name, bases, py::dict(py::arg("__module__") = "tavora", py::arg("__doc__") = doc));
  module.attr(name) = type;
  return type.release().ptr();  // kept for the life of the process, as the module is
}

}  // namespace

void BindExceptionTypes(py::module_& module) {
  const py::module_ builtins = py::module_::import("builtins");
  fileError =
      MakeExceptionType(module, "FileError", py::make_tuple(builtins.attr("OSError"), builtins.attr("ValueError")),
                        "A file or folder that cannot be read or written; the message names it.");
  refusedError = MakeExceptionType(module, "RefusedError", py::make_tuple(builtins.attr("ValueError")),
                                   "Valid inputs that the run will not take: a mode cut off at the frequency,\n"
                                   "a polarization whose field is zero, another run of the same name.");
}

// A failure of the core as the Python exception of its kind, with the window's message:
// MemoryError for memory, KeyboardInterrupt for a stopped run, tavora.FileError and
// tavora.RefusedError as above, and ValueError for a bad argument.
[[noreturn]] void Raise(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::Memory:
      throw std::bad_alloc();
    case FailureKind::Stopped:
      PyErr_SetString(PyExc_KeyboardInterrupt, failure.message.c_str());
      throw py::error_already_set();
    case FailureKind::File:
      PyErr_SetString(fileError, failure.message.c_str());
      throw py::error_already_set();
    case FailureKind::Refused:
      PyErr_SetString(refusedError, failure.message.c_str());
      throw py::error_already_set();
    case FailureKind::Input:
      break;
  }
  throw py::value_error(failure.message);
}

}  // namespace tavora::python
