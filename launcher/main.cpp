#include "console/cli.h"
#include "launcher/windowmodule.h"

int main(int argc, char** argv) {
    if (cli::wantsConsole(argc, argv))
        return cli::run(argc, argv);
    return window::run(argc, argv);
}
