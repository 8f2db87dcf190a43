#include "build/native_way.h"

namespace vexlor {

// No native compiler yet: the build goes the embedded way for every program.
NativeWay native_way() { return NativeWay(); }

}  // namespace vexlor
