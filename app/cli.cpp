#include "app/cli.h"

namespace cli {
bool wantsConsole(int, char**) { return false; }
int run(int, char**) { return 2; }
} // namespace cli
