// surfdpa-prep: the steps around a scan. From a PDB or mmCIF file to the protein file, the
// probe points and the input deck; from the scores back to pictures of the structure. main
// wires the subcommands (src/prep/cli) and turns every refusal into one line and exit status 1.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "common/free_format.hpp"
#include "prep/cli/options.hpp"
#include "prep/error.hpp"
#include "prep/scan_pipeline.hpp"

namespace {

using namespace surfdpa::prep;

// The subcommand named on the command line is one of the tool's, or the user is told which
// there are.
void check_subcommand(const CLI::App& app, int argc, char** argv) {
  std::string names;
  bool known = false;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
    known = known || (argc > 1 && sub->get_name() == argv[1]);
  }
  if (argc < 2) throw PrepError("a subcommand is needed: " + names + " (see --help)");
  if (!known && argv[1][0] != '-')
    throw PrepError("unknown subcommand '" + std::string(argv[1]) + "'; the subcommands are " +
                    names + " (see --help)");
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails and is reported, instead of the process being killed
  // with its file half written.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"surfdpa-prep: prepares the inputs of a surfdpa scan and shows its scores"};
  app.set_version_flag("--version", tool_version);
  app.require_subcommand(1);
  add_scan_command(app);
  add_cacrd_command(app);
  add_probes_command(app);
  add_check_command(app);
  add_deck_command(app);
  add_export_command(app);
  add_sites_command(app);
  add_name_command(app);
  try {
    check_subcommand(app, argc, argv);
    app.parse(argc, argv);  // runs the chosen subcommand
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::cerr << "surfdpa-prep: " << e.what() << " (see --help)\n";
    return 1;
  } catch (const PrepError& e) {
    std::cerr << "surfdpa-prep: " << e.what() << '\n';
    return 1;
  } catch (const surfdpa::IoError& e) {  // a deck the scan could not read back
    std::cerr << "surfdpa-prep: " << e.what() << '\n';
    return 1;
  } catch (const CheckFailed&) {
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "surfdpa-prep: out of memory\n";
    return 1;
  } catch (const std::exception& e) {  // a library's failure that no check above foresaw
    std::cerr << "surfdpa-prep: cannot go on: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
