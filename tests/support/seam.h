// SPDX-License-Identifier: GPL-2.0-or-later
// Every stand-in a test puts into the platform or the kit goes in through a
// seam of one shape, `Use<Thing>(const T*)`, where nullptr gives back the
// real one. A Seam puts a test's stand-in in for one scope and gives the
// real one back at its end, whatever way the test leaves:
//
//   platform::dos::MemoryFiles files{{"gbw.cfg", bytes}};
//   testsupport::Seam disk(platform::dos::UseMemoryFiles, &files);
//
// The stand-in belongs to the test and must outlive the Seam.
#pragma once
#include <type_traits>

namespace testsupport {

template <typename T>
class Seam {
 public:
  using UseFn = void (*)(T*);
  Seam(UseFn use, std::type_identity_t<T>* thing) : use_(use) { use_(thing); }
  ~Seam() { use_(nullptr); }
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

 private:
  UseFn use_;
};

}  // namespace testsupport
