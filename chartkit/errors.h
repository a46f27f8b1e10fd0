// SPDX-License-Identifier: GPL-2.0-or-later
// Kit errors: every misuse of a kit operation is reported here by procedure
// number and error code; the flags decide whether the report is silent,
// shows two lines and waits for Enter, or ends the program.
#pragma once
#include <cstdint>

#include "chartkit/kit_state.h"

namespace chartkit {

// The flags, the last code and the texts are Kit.errors.

void ReportKitError(std::int16_t procedure, std::int16_t code);
void ErrorMessagesOn();
void ErrorMessagesOff();
void ErrorHaltOff();
// Fills the names and texts from "Error.msg", or the defaults without it.
void LoadErrorTexts();

}  // namespace chartkit
