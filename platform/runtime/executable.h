// SPDX-License-Identifier: GPL-2.0-or-later
// Where the running program's file is: the installed tree (and the build tree
// alike) keeps its data and modules at fixed places beside it.
#pragma once
#include <string>

namespace platform {

// The program's file, as the kernel knows it; empty when that is unknown.
std::string ExecutablePath();

// The folder of that file, ending in "/"; empty when unknown.
std::string ExecutableFolder();

}  // namespace platform
