/*
 * Builds one table entry per line of SURFDPA_ISAS, each with the set's name and a runtime probe.
 * The entries are generated in the same order as the Isa enumerators. supported_isas keeps the
 * entries whose probe returns true, in list order. choose_isa checks a requested name first
 * against the whole table and then against that supported list. isa_from_environment feeds it
 * SURFDPA_ISA.
 */
#include "dpa/isa.hpp"

#include <cstdlib>
#include <string>

#include "common/free_format.hpp"

namespace surfdpa::dpa {

namespace {

struct IsaEntry {
  Isa isa;
  const char* name;
  bool (*runs)();
};

// The name is the stringified enumerator, so SURFDPA_ISA must spell it exactly. The lambda makes
// the probe run only when called.
#define SURFDPA_ISA_ENTRY(isa_, target, runs_, lanes, mode_vectors) \
  IsaEntry{Isa::isa_, #isa_, [] { return static_cast<bool>(runs_); }},
constexpr IsaEntry all_isas[] = {SURFDPA_ISAS(SURFDPA_ISA_ENTRY)};
#undef SURFDPA_ISA_ENTRY

std::string names_of(const std::vector<Isa>& isas) {
  std::string names;
  // Joins with ", " after the first name, e.g. "baseline, avx2".
  for (const Isa isa : isas) names += (names.empty() ? "" : ", ") + std::string(isa_name(isa));
  return names;
}

std::vector<Isa> every_isa() {
  std::vector<Isa> isas;
  for (const IsaEntry& entry : all_isas) isas.push_back(entry.isa);
  return isas;
}

}  // namespace

std::vector<Isa> supported_isas() {
  std::vector<Isa> isas;
  for (const IsaEntry& entry : all_isas)
    if (entry.runs()) isas.push_back(entry.isa);
  return isas;
}

// Indexing is valid because the table and the enum come from the same list in the same order.
const char* isa_name(Isa isa) { return all_isas[table_index(isa)].name; }

std::optional<Isa> isa_named(std::string_view name) {
  for (const IsaEntry& entry : all_isas)
    if (name == entry.name) return entry.isa;
  return std::nullopt;
}

Isa choose_isa(std::optional<std::string_view> setting, const std::vector<Isa>& supported) {
  // back() is the widest set, since the list runs from narrowest to widest.
  if (!setting || setting->empty()) return supported.back();
  const std::optional<Isa> named = isa_named(*setting);
  // An unknown name is answered with every name in the table, an unsupported one with only those
  // that run.
  if (!named)
    throw IsaError("SURFDPA_ISA is " + quoted_text(std::string(*setting)) + "; expected one of " +
                   names_of(every_isa()));
  for (const Isa runs : supported)
    if (runs == *named) return *named;
  throw IsaError("SURFDPA_ISA is " + quoted_text(std::string(*setting)) +
                 ", which this processor does not run; it runs " + names_of(supported));
}

Isa isa_from_environment() {
  const char* setting = std::getenv("SURFDPA_ISA");
  return choose_isa(setting ? std::optional<std::string_view>(setting) : std::nullopt,
                    supported_isas());
}

}  // namespace surfdpa::dpa
