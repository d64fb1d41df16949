#include "fieldrecord/h5write.h"

#include <hdf5.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "fieldrecord/exportmetadata.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

namespace {

// Every HDF5 call of the program, one at a time: the parts of several files run at once, and
// a library built without thread safety (Debian's is built with it) takes no two calls at once.
std::mutex& H5Mutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr float kPerMetre = 1000.0f;  // V/mm -> V/m, A/mm -> A/m
constexpr double kMetresPerMm = 1e-3;

// An HDF5 identifier, closed with its own function when it goes.
class Id {
 public:
  Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Id() {
    if (id_ >= 0) close_(id_);
  }
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// The creation properties of a dataset or a group: no times kept, so that one run's file is
// the same bytes whenever it is written.
hid_t Untimed(hid_t propertyClass) {
  const hid_t list = H5Pcreate(propertyClass);
  if (list >= 0) H5Pset_obj_track_times(list, 0);
  return list;
}

hid_t MakeGroup(hid_t file, const char* path) {
  const Id untimed(Untimed(H5P_GROUP_CREATE), H5Pclose);
  return H5Gcreate2(file, path, H5P_DEFAULT, untimed.get(), H5P_DEFAULT);
}

bool NumberAttribute(hid_t object, const std::string& name, double value) {
  const Id space(H5Screate(H5S_SCALAR), H5Sclose);
  const Id attribute(H5Acreate2(object, name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  return attribute.ok() && H5Awrite(attribute.get(), H5T_NATIVE_DOUBLE, &value) >= 0;
}

// A one-element array, as a field dump's frequency is.
bool NumberArrayAttribute(hid_t object, const std::string& name, double value) {
  const hsize_t one = 1;
  const Id space(H5Screate_simple(1, &one, nullptr), H5Sclose);
  const Id attribute(H5Acreate2(object, name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  return attribute.ok() && H5Awrite(attribute.get(), H5T_NATIVE_DOUBLE, &value) >= 0;
}

bool TextAttribute(hid_t object, const std::string& name, const std::string& text) {
  const Id type(H5Tcopy(H5T_C_S1), H5Tclose);
  if (!type.ok() || H5Tset_size(type.get(), H5T_VARIABLE) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0) {
    return false;
  }
  const Id space(H5Screate(H5S_SCALAR), H5Sclose);
  const Id attribute(H5Acreate2(object, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  const char* chars = text.c_str();
  return attribute.ok() && H5Awrite(attribute.get(), type.get(), &chars) >= 0;
}

bool IntegerAttribute(hid_t object, const std::string& name, int value) {
  const Id space(H5Screate(H5S_SCALAR), H5Sclose);
  const Id attribute(H5Acreate2(object, name.c_str(), H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  return attribute.ok() && H5Awrite(attribute.get(), H5T_NATIVE_INT, &value) >= 0;
}

// A Float32 dataset of this shape, made the first time, filled from `values` in the block of
// `count` from `start` (all of it when no start is given).
bool WriteFloats(hid_t group, const std::string& name, std::span<const hsize_t> shape, std::span<const float> values,
                 std::span<const hsize_t> start = {}, std::span<const hsize_t> count = {}) {
  hid_t made = -1;
  if (H5Lexists(group, name.c_str(), H5P_DEFAULT) > 0) {
    made = H5Dopen2(group, name.c_str(), H5P_DEFAULT);
  } else {
    const Id space(H5Screate_simple(static_cast<int>(shape.size()), shape.data(), nullptr), H5Sclose);
    const Id untimed(Untimed(H5P_DATASET_CREATE), H5Pclose);
    made = H5Dcreate2(group, name.c_str(), H5T_IEEE_F32LE, space.get(), H5P_DEFAULT, untimed.get(), H5P_DEFAULT);
  }
  const Id handle(made, H5Dclose);
  const hid_t dataset = handle.get();
  if (dataset < 0) return false;
  const Id fileSpace(H5Dget_space(dataset), H5Sclose);
  if (!start.empty() &&
      H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) < 0) {
    return false;
  }
  const hsize_t points = values.size();
  const Id memorySpace(H5Screate_simple(1, &points, nullptr), H5Sclose);
  return H5Dwrite(dataset, H5T_NATIVE_FLOAT, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, values.data()) >= 0;
}

bool WriteDoubles(hid_t group, const std::string& name, const std::vector<double>& values) {
  const hsize_t size = values.size();
  const Id space(H5Screate_simple(1, &size, nullptr), H5Sclose);
  const Id untimed(Untimed(H5P_DATASET_CREATE), H5Pclose);
  const Id dataset(
      H5Dcreate2(group, name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, untimed.get(), H5P_DEFAULT), H5Dclose);
  return dataset.ok() && H5Dwrite(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
}

std::string LowerCode(Component c) {
  std::string s(ComponentCode(c));
  for (char& ch : s) ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// The axis of an E component in the field dump's vector, or -1 for H.
int ElectricAxis(Component c) { return c == Component::EX ? 0 : c == Component::EY ? 1 : c == Component::EZ ? 2 : -1; }

std::string SiUnits(Component c) { return ElectricAxis(c) >= 0 ? "V/m r.m.s. for 1 W" : "A/m r.m.s. for 1 W"; }

// The file in memory, its parts' datasets put in as each component is complete.
class H5File {
 public:
  explicit H5File(std::size_t components) : ready_(components), done_(components) {
    for (std::size_t k = 0; k < components; ++k) ready_[k] = done_[k].get_future().share();
    const std::lock_guard lock(H5Mutex());
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // the export names its failure itself
    const Id access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // In memory only (no backing store), under a name of its own, which touches no disk.
    static std::atomic<unsigned long> count{0};
    const std::string name = "tavora-export-" + std::to_string(count.fetch_add(1)) + ".h5";
    if (access.ok() && H5Pset_fapl_core(access.get(), std::size_t{1} << 22, 0) >= 0) {
      file_ = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get());
    }
  }
  ~H5File() {
    const std::lock_guard lock(H5Mutex());
    if (file_ >= 0) H5Fclose(file_);
  }
  H5File(const H5File&) = delete;
  H5File& operator=(const H5File&) = delete;

  // Component k's datasets, and its axis of the field dump when it is E's, once those of
  // component k - 1 are in.
  void PutComponent(const FieldRunRecord& record, std::size_t k) {
    const FieldComponentGrid& grid = record.components[k];
    const auto n = static_cast<std::size_t>(record.size);
    std::vector<float> re(n * n), im(n * n), reX, imX;
    for (std::size_t p = 0; p < n * n; ++p) {
      re[p] = grid.values[p].real() * kPerMetre;
      im[p] = grid.values[p].imag() * kPerMetre;
    }
    const int axis = ElectricAxis(grid.component);
    if (axis >= 0) {  // the dump has x fastest: point (i, j) at j * N + i
      reX.resize(n * n);
      imX.resize(n * n);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          reX[j * n + i] = re[i * n + j];
          imX[j * n + i] = im[i * n + j];
        }
      }
    }
    // In run order, whenever each component is complete: the datasets' places in the file
    // follow the order they are written in, and a run's file is the same bytes every time.
    bool ok = k == 0 || ready_[k - 1].get();
    const std::lock_guard lock(H5Mutex());
    ok = ok && file_ >= 0;
    const hsize_t side = n;
    const hsize_t plane[] = {side, side};
    const std::string code = LowerCode(grid.component);
    for (const auto& [suffix, values] : {std::pair{".r", &re}, std::pair{".i", &im}}) {
      ok = ok && WriteFloats(file_, code + suffix, plane, *values);
      const Id dataset(ok ? H5Dopen2(file_, (code + suffix).c_str(), H5P_DEFAULT) : -1, H5Dclose);
      ok = ok && dataset.ok() && TextAttribute(dataset.get(), "units", SiUnits(grid.component));
    }
    if (ok && axis >= 0) {
      const Id fd(FieldDump(), H5Gclose);
      const hsize_t shape[] = {3, 1, side, side};
      const hsize_t start[] = {static_cast<hsize_t>(axis), 0, 0, 0};
      const hsize_t count[] = {1, 1, side, side};
      ok = fd.ok() && WriteFloats(fd.get(), "f0_real", shape, reX, start, count) &&
           WriteFloats(fd.get(), "f0_imag", shape, imX, start, count);
    }
    done_[k].set_value(ok);
  }

  // Once every component is in: the mesh, the dump's frequency, the run's attributes; then
  // the file's bytes, or empty on a failure.
  std::string Finish(const FieldRunRecord& record, double unitPower) {
    for (std::shared_future<bool>& ready : ready_) {
      if (!ready.get()) return {};
    }
    const std::lock_guard lock(H5Mutex());
    if (file_ < 0 || !Describe(record, unitPower) || H5Fflush(file_, H5F_SCOPE_GLOBAL) < 0) return {};
    const ssize_t size = H5Fget_file_image(file_, nullptr, 0);
    if (size <= 0) return {};
    std::string image(static_cast<std::size_t>(size), '\0');
    if (H5Fget_file_image(file_, image.data(), image.size()) != size) return {};
    return image;
  }

 private:
  // /FieldData/FD, made the first time.
  hid_t FieldDump() {
    if (H5Lexists(file_, "/FieldData", H5P_DEFAULT) <= 0) {
      const Id group(MakeGroup(file_, "/FieldData"), H5Gclose);
      if (!group.ok()) return -1;
    }
    if (H5Lexists(file_, "/FieldData/FD", H5P_DEFAULT) <= 0) {
      return MakeGroup(file_, "/FieldData/FD");
    }
    return H5Gopen2(file_, "/FieldData/FD", H5P_DEFAULT);
  }

  bool Describe(const FieldRunRecord& record, double unitPower) {
    const FieldRunInputs& in = record.inputs;
    const double cell = record.CellMm();
    const double frequencyHz = in.frequencyGHz * 1e9;
    // The grid's lines in metres, as the .vti places its points: x = origin + i cell.
    std::vector<double> x, y;
    for (int i = 0; i < record.size; ++i) {
      x.push_back(((-in.centerX * cell) + (i * cell)) * kMetresPerMm);
      y.push_back(((-in.centerY * cell) + (i * cell)) * kMetresPerMm);
    }
    const Id mesh(MakeGroup(file_, "/Mesh"), H5Gclose);
    bool ok = mesh.ok() && WriteDoubles(mesh.get(), "x", x) && WriteDoubles(mesh.get(), "y", y) &&
              WriteDoubles(mesh.get(), "z", {0.0}) && IntegerAttribute(mesh.get(), "MeshType", 0);
    if (ok && H5Lexists(file_, "/FieldData/FD", H5P_DEFAULT) > 0) {
      for (const char* name : {"/FieldData/FD/f0_real", "/FieldData/FD/f0_imag"}) {
        const Id dataset(H5Dopen2(file_, name, H5P_DEFAULT), H5Dclose);
        ok = ok && dataset.ok() && NumberArrayAttribute(dataset.get(), "frequency", frequencyHz) &&
             TextAttribute(dataset.get(), "units", SiUnits(Component::EX));
      }
    }
    const Id root(H5Gopen2(file_, "/", H5P_DEFAULT), H5Gclose);
    ok = ok && root.ok();
    for (const ExportMetadatum& datum : RunMetadata(record, unitPower)) {
      if (!ok) break;
      const std::string name(datum.name);
      if (name == "EUnits") {
        ok = TextAttribute(root.get(), name, SiUnits(Component::EX));
      } else if (name == "HUnits") {
        ok = TextAttribute(root.get(), name, SiUnits(Component::HX));
      } else if (name == "CoordinateUnits") {
        ok = TextAttribute(root.get(), name, "m");
      } else if (const double* number = std::get_if<double>(&datum.value)) {
        ok = NumberAttribute(root.get(), name, *number);
      } else {
        ok = TextAttribute(root.get(), name, std::get<std::string>(datum.value));
      }
    }
    return ok && NumberAttribute(root.get(), "FrequencyHz", frequencyHz) &&
           NumberAttribute(root.get(), "DiameterM", in.diameterMm * kMetresPerMm) &&
           NumberAttribute(root.get(), "CellM", cell * kMetresPerMm) && NumberAttribute(root.get(), "OriginXM", x[0]) &&
           NumberAttribute(root.get(), "OriginYM", y[0]);
  }

  hid_t file_ = -1;
  std::vector<std::shared_future<bool>> ready_;
  std::vector<std::promise<bool>> done_;
};

}  // namespace

std::vector<ExportPart> H5Parts(const FieldRunRecord& record, std::span<const Component> components,
                                std::size_t /*component*/) {
  auto file = std::make_shared<H5File>(components.size());
  std::vector<ExportPart> parts;
  for (std::size_t k = 0; k < components.size(); ++k) {
    parts.push_back({0, {k}, [&record, k, file](ChunkedOutput& out) {
                       file->PutComponent(record, k);
                       return out.Finish();
                     }});
  }
  // Last: it waits for the others.
  parts.push_back({0, {kWholeRun}, [&record, file](ChunkedOutput& out) {
                     const std::string image = file->Finish(record, UnitPower(record));
                     if (image.empty()) return false;
                     out.Put(image);
                     return out.Finish();
                   }});
  return parts;
}

std::uint64_t H5Bytes(std::uint64_t points, std::uint64_t components) {
  const auto side = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(points))));
  return points * (8 * components + 24) + 16 * side + 65536;
}

std::uint64_t H5Room(std::uint64_t /*points*/, std::uint64_t /*components*/) { return 0; }

std::string H5Content(const FieldRunRecord& record) {
  const std::vector<Component> components = ComponentsOf(record);
  return AssembledContent(H5Parts(record, components, kWholeRun));
}

}  // namespace tavora
