#include "console/cli.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    if (cli::wantsConsole(argc, argv))
        return cli::run(argc, argv);
    return runGui(argc, argv);
}
