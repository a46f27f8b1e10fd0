#include "chartkit/kit_state.h"

namespace chartkit {

KitState Kit;

}  // namespace chartkit
