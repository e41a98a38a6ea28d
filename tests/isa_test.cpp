// The choice of the eigensolver's instruction set: the widest the processor runs, or the one
// SURFDPA_ISA forces, refused when unknown or not run by the processor.
#include <gtest/gtest.h>

#include "dpa/isa.hpp"
#include "test_support.hpp"

namespace surfdpa {
namespace {

using dpa::Isa;

TEST(IsaChoice, Table) {
  const std::vector<Isa> all{Isa::baseline, Isa::avx2, Isa::avx512};
  const std::vector<Isa> old_processor{Isa::baseline};
  struct Case {
    std::optional<std::string_view> setting;
    std::vector<Isa> supported;
    Isa chosen;
  };
  const Case cases[] = {
      {std::nullopt, all, Isa::avx512},
      {"", all, Isa::avx512},
      {std::nullopt, old_processor, Isa::baseline},
      {"baseline", all, Isa::baseline},
      {"avx2", all, Isa::avx2},
      {"avx512", all, Isa::avx512},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dpa::choose_isa(c.setting, c.supported), c.chosen) << c.setting.value_or("(unset)");
}

TEST(IsaChoice, RefusalsSayWhy) {
  struct Case {
    const char* setting;
    std::vector<Isa> supported;
    const char* message;
  };
  const Case cases[] = {
      {"avx512",
       {Isa::baseline, Isa::avx2},
       "SURFDPA_ISA is 'avx512', which this processor does not run; it runs baseline, avx2"},
      {"AVX2",
       {Isa::baseline, Isa::avx2, Isa::avx512},
       "SURFDPA_ISA is 'AVX2'; expected one of baseline, avx2, avx512"},
      {"sse4", {Isa::baseline}, "SURFDPA_ISA is 'sse4'; expected one of baseline, avx2, avx512"},
  };
  for (const Case& c : cases) {
    try {
      dpa::choose_isa(c.setting, c.supported);
      ADD_FAILURE() << c.setting << " was accepted";
    } catch (const dpa::IsaError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A value that is no instruction set is quoted as every message quotes what it found: at most
// 40 characters, bytes that are not printable as \xNN.
TEST(IsaChoice, RefusedSettingsAreQuotedShort) {
  for (const test::QuotedSetting& c : test::quoted_setting_cases('x', "avx2")) {
    SCOPED_TRACE(c.what);
    try {
      dpa::choose_isa(c.setting, {Isa::baseline, Isa::avx2, Isa::avx512});
      ADD_FAILURE() << "accepted";
    } catch (const dpa::IsaError& e) {
      EXPECT_EQ(std::string(e.what()),
                "SURFDPA_ISA is " + c.quoted + "; expected one of baseline, avx2, avx512");
    }
  }
}

TEST(IsaChoice, ThisProcessorRunsTheBaselineFirst) {
  const std::vector<Isa> supported = dpa::supported_isas();
  ASSERT_FALSE(supported.empty());
  EXPECT_EQ(supported.front(), Isa::baseline);
}

// Every instruction set is found under its name, and only under it.
TEST(IsaChoice, NamesAndInstructionSetsGoBothWays) {
  for (const Isa isa : {Isa::baseline, Isa::avx2, Isa::avx512})
    EXPECT_EQ(dpa::isa_named(dpa::isa_name(isa)), isa) << dpa::isa_name(isa);
  for (const char* name : {"", "AVX2", "avx", "avx5120", "sse4"})
    EXPECT_EQ(dpa::isa_named(name), std::nullopt) << name;
}

}  // namespace
}  // namespace surfdpa
