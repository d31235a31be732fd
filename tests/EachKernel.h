#pragma once

// Runs every test of a suite once per kernel this build holds, in one process: derive the
// fixture from EachKernel (a fixture's own SetUp calls EachKernel::SetUp first and returns when
// the test is skipped) and instantiate it with
//   INSTANTIATE_TEST_SUITE_P(Kernel, Suite, testing::ValuesIn(Testing::KernelNames()),
//                            Testing::EachKernel::Name);
// During each test, converters set up use that kernel; a kernel this CPU lacks is reported as
// skipped, with the features it lacks. A suite with a parameter of its own derives from
// WithKernel and names the kernel from its parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/kernels/ConversionKernel.h"

namespace Velmo::Version6::Testing {

// The names of the kernels this build holds, plainest first.
inline std::vector<std::string> KernelNames() {
  std::vector<std::string> names;
  for (const Kernels::BuiltKernel& built : Kernels::BuiltKernels()) names.emplace_back(built.kernel.name);
  return names;
}

class WithKernel : public testing::Test {
 protected:
  virtual std::string KernelName() const = 0;

  void SetUp() override {
    for (const Kernels::BuiltKernel& built : Kernels::BuiltKernels()) {
      if (built.kernel.name == KernelName() && !built.lacking.empty()) {
        GTEST_SKIP() << "this CPU lacks " << built.lacking << " for the " << KernelName() << " kernel";
      }
    }
    kernel_ = Kernels::FindSupportedKernel(KernelName());
    ASSERT_NE(kernel_, nullptr) << "no kernel " << KernelName();
    Kernels::ForceKernelForTesting(kernel_);
  }
  void TearDown() override { Kernels::ForceKernelForTesting(nullptr); }

  const Kernels::KernelInfo& Kernel() const { return *kernel_; }

 private:
  const Kernels::KernelInfo* kernel_ = nullptr;
};

// The usual case: the test's parameter is the kernel's name.
class EachKernel : public WithKernel, public testing::WithParamInterface<std::string> {
 public:
  static std::string Name(const testing::TestParamInfo<std::string>& info) { return info.param; }

 protected:
  std::string KernelName() const override { return GetParam(); }
};

}  // namespace Velmo::Version6::Testing
