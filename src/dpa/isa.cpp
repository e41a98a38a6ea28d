#include "dpa/isa.hpp"

#include <cstdlib>
#include <string>

#include "common/free_format.hpp"

namespace surfdpa::dpa {

namespace {

constexpr Isa all_isas[] = {Isa::baseline, Isa::avx2, Isa::avx512};

bool processor_runs(Isa isa) {
  switch (isa) {
    case Isa::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512dq");
    case Isa::avx2: return __builtin_cpu_supports("avx2");
    case Isa::baseline: break;
  }
  return true;
}

std::string names_of(const std::vector<Isa>& isas) {
  std::string names;
  for (const Isa isa : isas) names += (names.empty() ? "" : ", ") + std::string(isa_name(isa));
  return names;
}

}  // namespace

std::vector<Isa> supported_isas() {
  std::vector<Isa> isas;
  for (const Isa isa : all_isas)
    if (processor_runs(isa)) isas.push_back(isa);
  return isas;
}

Isa best_isa() { return supported_isas().back(); }

const char* isa_name(Isa isa) {
  switch (isa) {
    case Isa::avx512: return "avx512";
    case Isa::avx2: return "avx2";
    case Isa::baseline: break;
  }
  return "baseline";
}

Isa choose_isa(std::optional<std::string_view> setting, const std::vector<Isa>& supported) {
  if (!setting || setting->empty()) return supported.back();
  for (const Isa isa : all_isas) {
    if (*setting != isa_name(isa)) continue;
    for (const Isa runs : supported)
      if (runs == isa) return isa;
    throw IsaError("SURFDPA_ISA is " + quoted_text(std::string(*setting)) +
                   ", which this processor does not run; it runs " + names_of(supported));
  }
  throw IsaError("SURFDPA_ISA is " + quoted_text(std::string(*setting)) + "; expected one of " +
                 names_of({std::begin(all_isas), std::end(all_isas)}));
}

Isa isa_from_environment() {
  const char* setting = std::getenv("SURFDPA_ISA");
  return choose_isa(setting ? std::optional<std::string_view>(setting) : std::nullopt,
                    supported_isas());
}

}  // namespace surfdpa::dpa
