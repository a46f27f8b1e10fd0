// The two options every installed program answers: --help and --version
// print their text on standard output and end with exit code 0 before any
// file is touched. Every other argument is ignored.
#pragma once

namespace platform {

void AnswerStandardOptions(int argc, char** argv, const char* program, const char* help);

}  // namespace platform
