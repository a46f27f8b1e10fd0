// SPDX-License-Identifier: GPL-2.0-or-later
// The two options every installed program answers: --help and --version
// print their text on standard output and end with exit code 0 before any
// file is touched. Every other argument is ignored.
#pragma once
#include <string>

namespace platform {

void AnswerStandardOptions(int argc, char** argv, const char* program, const char* help);

// What --version prints, for every installed program alike: the program and
// the version on one line, the licence on the next.
std::string VersionText(const char* program);

}  // namespace platform
