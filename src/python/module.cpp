// _surfdpa: the compiled part of the Python package surfdpa. The whole scan of a structure, the
// reference modes of a network and the scores of points against them, on the library's code,
// with the interpreter free while they compute. The package's Python part makes tables and
// keyword arguments of what it returns.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <span>

#include "common/threads.hpp"
#include "dpa/fatal_stop.hpp"
#include "driver/run_driver.hpp"
#include "enm/hessian_apoprotein.hpp"
#include "python/scan_run.hpp"
#include "scan/score_points.hpp"

namespace py = pybind11;

namespace surfdpa::python {

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Columns = py::array_t<double, py::array::f_style | py::array::forcecast>;

// surfdpa.Error: a refusal of the programs or a scan whose status is not 0.
PyObject* error_type = nullptr;

// Builds an instance of surfdpa.Error from the one-line text, sets its status and message
// attributes and leaves it as the pending Python error. It relies on error_type, which the
// module's init creates, and is reached only through translate.
void raise_error(const char* what, py::object status, py::object message) {
  py::object error = py::reinterpret_borrow<py::object>(error_type)(what);
  error.attr("status") = std::move(status);
  error.attr("message") = std::move(message);
  PyErr_SetObject(error_type, error.ptr());
}

// OSError, or its subclass for the system's error number, whose str() is the tool's message.
void raise_file_error(const FileError& e) {
  // Picks the OSError subclass Python itself uses for that errno, so callers can catch
  // FileNotFoundError and the like. For example, a structure path that does not exist, reported
  // with ENOENT, becomes FileNotFoundError.
  PyObject* type = e.error == ENOENT                       ? PyExc_FileNotFoundError
                   : e.error == EACCES || e.error == EPERM ? PyExc_PermissionError
                   : e.error == EISDIR                     ? PyExc_IsADirectoryError
                                                           : PyExc_OSError;
  py::object error = py::reinterpret_borrow<py::object>(type)(e.what());
  // Built from a single argument, the OSError would otherwise have errno None, so the number is
  // set afterwards.
  error.attr("errno") = e.error;
  PyErr_SetObject(type, error.ptr());
}

// The exception of each way the library refuses or stops, with its one-line message.
void translate(std::exception_ptr thrown) {
  // Rethrowing sorts the exception by its type. A type not caught below leaves this function
  // unhandled, and pybind11's other translators then deal with it.
  try {
    std::rethrow_exception(thrown);
  } catch (const StatusFailure& e) {
    // Only a scan's failed status carries a code; the refusals below give status None and a
    // message equal to str().
    raise_error(e.what(), py::int_(e.code), py::str(e.message));
  } catch (const FileError& e) {
    raise_file_error(e);
  } catch (const prep::PrepError& e) {
    raise_error(e.what(), py::none(), py::str(e.what()));
  } catch (const ThreadsError& e) {
    raise_error(e.what(), py::none(), py::str(e.what()));
  } catch (const dpa::IsaError& e) {
    raise_error(e.what(), py::none(), py::str(e.what()));
  } catch (const IoError& e) {  // a deck the scan could not read back (a file name too long)
    raise_error(e.what(), py::none(), py::str(e.what()));
  } catch (const dpa::FatalStop& e) {  // memory ran out: the ERRSTP line
    // A stop for memory becomes Python's MemoryError, not surfdpa.Error.
    PyErr_SetString(PyExc_MemoryError, e.what());
  }
}

// How the computation runs: the instruction set of SURFDPA_ISA, the threads asked for or those
// of SURFDPA_THREADS, fitted to the CPUs as the program fits them (a note says so).
dpa::Compute compute_for(std::optional<int> threads) {
  // Runs while the GIL is held, because it can issue a Python warning and raise Python exceptions;
  // each caller calls it before releasing the GIL.
  const int cpus = cpus_of_this_process();
  const int asked = threads ? *threads : choose_threads(std::getenv("SURFDPA_THREADS"), cpus);
  // The bound holds for an explicit count and for one taken from SURFDPA_THREADS alike. For
  // example, threads=0 raises ValueError "threads is 0; expected a whole number from 1 to 1024".
  if (asked < 1 || asked > 1024)
    throw py::value_error("threads is " + std::to_string(asked) +
                          "; expected a whole number from 1 to 1024");
  const ThreadChoice choice =
      fit_threads_to_cpus(asked, cpus, choose_oversubscribe(std::getenv("SURFDPA_OVERSUBSCRIBE")));
  // PyErr_WarnEx returns nonzero when a warnings filter turns the warning into an error; that
  // exception is then pending and is passed on.
  if (!choice.note.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, choice.note.c_str(), 1) != 0)
    throw py::error_already_set();
  return dpa::Compute(dpa::isa_from_environment(), choice.threads);
}

// An (N, 3) array of coordinates as x, y, z per row.
std::vector<double> coordinates(const Array& xyz, const char* name) {
  // forcecast and c_style have already turned any float or ordering into a contiguous double
  // array, so the data run x, y, z row by row. An empty (0, 3) array passes.
  if (xyz.ndim() != 2 || xyz.shape(1) != 3)
    throw py::value_error(std::string(name) + " must be an array of shape (N, 3)");
  return std::vector<double>(xyz.data(), xyz.data() + xyz.size());
}

// The vector moves to the heap and the capsule deletes it when the array is freed, so the array
// uses the vector's storage without a further copy.
py::array_t<double> vector_array(std::vector<double> values, std::vector<py::ssize_t> shape) {
  auto* held = new std::vector<double>(std::move(values));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(shape, held->data(), owner);
}

// The reference modes of a network: the eigenvalues of modes 1..nmode and the (n, nmode) mode
// matrix, one mode per column.
py::tuple reference_modes(const Array& xyz, const std::string& chains, double kcc, double kseq,
                          double kchain, double cutcc, double cutchain, std::int32_t nmode,
                          double evcut, std::optional<int> threads) {
  const std::vector<double> crd = coordinates(xyz, "coordinates");
  // One character per bead. For example, 10 beads give 30 coordinates, so chains must be 10
  // characters long.
  if (chains.size() * 3 != crd.size())
    throw py::value_error("chains must give one label per bead: " + std::to_string(chains.size()) +
                          " labels for " + std::to_string(crd.size() / 3) + " beads");
  const dpa::Compute compute = compute_for(threads);
  const ProteinSprings springs{cutcc, kcc, kseq, cutchain, kchain};
  const std::vector<char> chain(chains.begin(), chains.end());
  Status status;
  dpa::ReferenceModes modes;
  {
    // Only C++ work runs inside this scope: no Python object is touched until the GIL is taken
    // back at the closing brace.
    py::gil_scoped_release free;
    const std::int64_t clamped = clamp_nmode(nmode, static_cast<std::int64_t>(chain.size()));
    modes = hessian_apoprotein(status, crd, chain, springs, evcut, clamped, compute);
  }
  // Thrown after the GIL is back, so the translator can build the Python exception.
  if (status.failed()) throw StatusFailure(status, "");
  const py::ssize_t n = modes.n, k = modes.nmode;
  // Cuts ev0 to the k modes kept, so the eigenvalue array has shape (k,).
  modes.ev0.resize(static_cast<std::size_t>(k));
  // vec0 holds each mode's n values one after another, so it is shaped (k, n). Its transpose is an
  // (n, k) view with one mode per column, which is Fortran-ordered and passes score_points'
  // Columns type without a copy.
  py::array_t<double> vectors = vector_array(std::move(modes.vec0), {k, n});
  return py::make_tuple(vector_array(std::move(modes.ev0), {k}), vectors.attr("T"));
}

// The scores of points against given reference modes, as the score file prints them.
py::array_t<double> scores_of_points(const Array& eigenvalues, const Columns& eigenvectors,
                                     const Array& xyz, const Array& points, double kcl,
                                     double kll, double cutcl, double cutll, double evcut,
                                     std::optional<int> threads) {
  const std::vector<double> crd = coordinates(xyz, "coordinates");
  const std::vector<double> probecrd = coordinates(points, "points");
  const auto n = static_cast<std::int64_t>(crd.size());
  // n here is 3N, the number of coordinate values. For example, 100 beads need eigenvectors of
  // shape (300, k) and eigenvalues of shape (k,), with k at most 300.
  if (eigenvalues.ndim() != 1 || eigenvectors.ndim() != 2 || eigenvectors.shape(0) != n ||
      eigenvectors.shape(1) != eigenvalues.shape(0) || eigenvalues.shape(0) > n)
    throw py::value_error("the modes must be eigenvalues of shape (k,) and eigenvectors of shape "
                          "(3N, k) for the N beads of coordinates, N = " +
                          std::to_string(n / 3));
  const dpa::Compute compute = compute_for(threads);
  dpa::ReferenceModes modes{n, eigenvalues.shape(0), {}, {}};
  // ev0 is given length n: the k given eigenvalues first, zeros after.
  modes.ev0.assign(static_cast<std::size_t>(n), 0.0);
  std::copy(eigenvalues.data(), eigenvalues.data() + eigenvalues.size(), modes.ev0.begin());
  // Columns is f_style, so the copy lays each mode's values out one after another, the layout
  // hessian_apoprotein's vec0 has.
  modes.vec0.assign(eigenvectors.data(), eigenvectors.data() + eigenvectors.size());
  const ProbeSprings springs{cutcl, cutll, kcl, kll};
  std::vector<double> scores;
  Status status;
  {
    py::gil_scoped_release free;
    score_points(status, crd, probecrd, springs, modes, evcut, compute, std::cout,
                 [&](std::int64_t, double score) { scores.push_back(printed_score(score)); });
  }
  if (status.failed()) throw StatusFailure(status, "");
  // One score per point: P points give shape (P,).
  return vector_array(std::move(scores), {static_cast<py::ssize_t>(probecrd.size() / 3)});
}

// The numbers and flags of `surfdpa-prep scan`, each under the name of its keyword argument (the
// option's name with '_' for '-'): visit(name, member) for each.
template <typename Visit>
void each_value(prep::ScanSettings& s, Visit visit) {
  // This one list serves both settings_from and scan_defaults, so a name added here is read from
  // the keyword arguments and reported as a default. visit gets a reference to the member so that
  // it can write or read it.
  visit("model", s.beads.model);
  visit("spacing", s.rule.spacing);
  visit("padding", s.rule.padding);
  visit("clash", s.rule.clash);
  visit("min_distance", s.rule.min_distance);
  visit("max_distance", s.rule.max_distance);
  visit("buriedness", s.rule.buriedness);
  visit("min_contacts", s.rule.min_contacts);
  visit("max_contacts", s.rule.max_contacts);
  visit("kcc", s.deck.protein.kcc);
  visit("kseq", s.deck.protein.kseq);
  visit("kchain", s.deck.protein.kchain);
  visit("kcl", s.deck.probe.kcl);
  visit("kll", s.deck.probe.kll);
  visit("cutcc", s.deck.protein.cutcc);
  visit("cutchain", s.deck.protein.cutchain);
  visit("cutcl", s.deck.probe.cutcl);
  visit("cutll", s.deck.probe.cutll);
  visit("evcut", s.deck.evcut);
  visit("nmode", s.deck.nmode);
  visit("check", s.check);
}

// Any placement other than calpha is named "atoms".
const char* placement_name(prep::Placement p) {
  return p == prep::Placement::calpha ? "calpha" : "atoms";
}
const char* rank_name(prep::SiteRank r) {
  return r == prep::SiteRank::dynamics ? "dynamics" : "combined";
}

// The settings of `surfdpa-prep scan` from the keyword arguments given (checked by the
// package's Python part: names, types and choices).
prep::ScanSettings settings_from(const py::dict& options) {
  // Starts from the program's defaults; only the keys present in options overwrite them.
  prep::ScanSettings s;
  each_value(s, [&](const char* name, auto& value) {
    // The target type is taken from the member, so each keyword converts to its field's own type.
    if (options.contains(name)) value = options[name].cast<std::remove_reference_t<decltype(value)>>();
  });
  if (options.contains("chains")) s.beads.chains = options["chains"].cast<std::vector<std::string>>();
  // A bad range text makes parse_ranges throw, which reaches Python through translate.
  if (options.contains("only")) s.beads.only = prep::parse_ranges(options["only"].cast<std::string>());
  if (options.contains("exclude"))
    s.beads.exclude = prep::parse_ranges(options["exclude"].cast<std::string>());
  // Only "calpha" changes the placement; any other string keeps the default.
  if (options.contains("points") && options["points"].cast<std::string>() == "calpha")
    s.rule.placement = prep::Placement::calpha;
  if (options.contains("rank") && options["rank"].cast<std::string>() == "dynamics")
    s.rank = prep::SiteRank::dynamics;
  return s;
}

// The keyword arguments of scan() with the defaults of `surfdpa-prep scan`; None for the
// options that have none.
py::dict scan_defaults() {
  // The dictionary reports the values settings_from starts from, since both come from a
  // default-constructed ScanSettings.
  prep::ScanSettings s;
  py::dict d;
  for (const char* name : {"chains", "only", "exclude"}) d[name] = py::none();
  d["points"] = placement_name(s.rule.placement);
  d["rank"] = rank_name(s.rank);
  each_value(s, [&](const char* name, auto& value) { d[name] = value; });
  return d;
}

const char* outlook_name(prep::Outlook outlook) {
  switch (outlook) {
    case prep::Outlook::runs: return "runs";
    case prep::Outlook::fails: return "fails";
    case prep::Outlook::too_close_to_call: return "too close to call";
  }
  // Reached only for a value outside the three enumerators, which gives an empty name.
  return "";
}

py::dict network_of(const ScanRun& run) {
  const prep::NetworkCheck& c = run.network;
  py::dict d;
  d["outlook"] = outlook_name(c.outlook);
  d["verdict"] = c.verdict;
  d["beads"] = c.beads;
  d["springs"] = c.springs;
  d["pieces"] = c.pieces;
  d["weak_beads"] = c.weak_beads;
  // c.lowest is copied into the argument, so the array does not share storage with the ScanRun.
  d["lowest"] = vector_array(c.lowest, {static_cast<py::ssize_t>(c.lowest.size())});
  d["soft_modes"] = c.soft_modes;
  // The report text is built from the check together with the run's deck.
  d["report"] = prep::check_report(c, run.deck);
  return d;
}

std::unique_ptr<ScanRun> scan(const std::string& structure, const py::dict& options,
                              std::optional<int> threads) {
  // Settings and compute are made while the GIL is held, because they read the Python dict and may
  // warn. Only run_scan runs without it.
  const prep::ScanSettings settings = settings_from(options);
  const dpa::Compute compute = compute_for(threads);
  py::gil_scoped_release free;
  return run_scan(structure, settings, compute);
}

}  // namespace

}  // namespace surfdpa::python

using namespace surfdpa;  // the module's definitions below use the library's names
using namespace surfdpa::python;

PYBIND11_MODULE(_surfdpa, m) {
  m.doc() = "The compiled part of surfdpa: the scan, the reference modes and the probe scores.";
  // A subclass of ValueError, so code that catches ValueError also catches these refusals.
  error_type = PyErr_NewExceptionWithDoc(
      "surfdpa.Error",
      "A refusal of surfdpa-prep or surfdpa, or a scan whose status is not 0: str() is the "
      "program's one-line message; status is the scan's status code (None for a refusal) and "
      "message its status message.",
      PyExc_ValueError, nullptr);
  // Class attributes give status and message a value of None even on an Error raised without them;
  // raise_error sets both on each instance it makes.
  py::reinterpret_borrow<py::object>(error_type).attr("status") = py::none();
  py::reinterpret_borrow<py::object>(error_type).attr("message") = py::none();
  m.add_object("Error", py::reinterpret_borrow<py::object>(error_type));
  // Lets every bound function below raise the library's exceptions as the Python ones that
  // translate chooses.
  py::register_exception_translator(translate);

  // Each array property builds a fresh array on every access, so changing one does not change the
  // run.
  py::class_<ScanRun>(m, "ScanRun")
      .def_readonly("name", &ScanRun::name)
      .def_property_readonly("report", [](const ScanRun& r) { return r.report.line; })
      .def_property_readonly("status", [](const ScanRun& r) { return r.report.status; })
      .def_property_readonly("message", [](const ScanRun& r) { return r.report.text; })
      .def_property_readonly("points",
                             [](const ScanRun& r) {
                               // probecrd holds 3P values, giving P rows of x, y, z.
                               const auto n = static_cast<py::ssize_t>(r.input.probecrd.size() / 3);
                               return vector_array(r.input.probecrd, {n, 3});
                             })
      .def_property_readonly("scores",
                             [](const ScanRun& r) {
                               std::vector<double> printed;
                               // Scores go through printed_score, as in score_points, so both
                               // functions give the values the score file prints.
                               for (const double s : r.scores) printed.push_back(printed_score(s));
                               return vector_array(printed, {static_cast<py::ssize_t>(printed.size())});
                             })
      .def_property_readonly("coordinates",
                             [](const ScanRun& r) {
                               // The row count comes from the chain labels, one per bead.
                               const auto n = static_cast<py::ssize_t>(r.input.chain.size());
                               return vector_array(r.input.crd, {n, 3});
                             })
      .def_property_readonly("chains",
                             [](const ScanRun& r) {
                               return std::string(r.input.chain.begin(), r.input.chain.end());
                             })
      .def_readonly("deck", &ScanRun::deck_text)
      .def_property_readonly("sites_tsv",
                             [](const ScanRun& r) {
                               return prep::sites_tsv(r.results.sites, r.results.beads);
                             })
      .def_property_readonly("residues_csv",
                             [](const ScanRun& r) {
                               return prep::residues_csv(r.results.beads, r.results.per_bead,
                                                         r.results.sites);
                             })
      .def("sites_table",
           [](const ScanRun& r, std::size_t count) {
             return prep::sites_table(r.results.sites, r.results.beads, count);
           })
      .def_property_readonly("network", network_of)
      .def_readonly("notes", &ScanRun::notes)
      .def("write", [](const ScanRun& r, const std::string& folder) {
        // The folder is written without the GIL; a FileError thrown here is translated after the
        // GIL is taken back.
        py::gil_scoped_release free;
        return write_scan_folder(r, folder);
      });

  // threads has no default, so the Python part must pass it; None is accepted and means the
  // environment or the CPUs decide.
  m.def("scan", scan, py::arg("structure"), py::arg("options"), py::arg("threads"));
  m.def("scan_defaults", scan_defaults);
  m.def("reference_modes", reference_modes, py::arg("coordinates"), py::arg("chains"),
        py::arg("kcc"), py::arg("kseq"), py::arg("kchain"), py::arg("cutcc"), py::arg("cutchain"),
        py::arg("nmode"), py::arg("evcut"), py::arg("threads"));
  m.def("score_points", scores_of_points, py::arg("eigenvalues"), py::arg("eigenvectors"),
        py::arg("coordinates"), py::arg("points"), py::arg("kcl"), py::arg("kll"),
        py::arg("cutcl"), py::arg("cutll"), py::arg("evcut"), py::arg("threads"));
}
