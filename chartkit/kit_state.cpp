// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/kit_state.h"

namespace chartkit {

KitState Kit;

}  // namespace chartkit
