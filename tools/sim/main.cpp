// starvane-sim: a virtual GPS receiver on a pseudo-terminal (see --help).
#include "Options.h"
#include "Session.h"

#include <cstdio>

int main(int argc, char** argv) {
    sim::Options opt;
    std::string error;
    if (!sim::parseOptions(argc, argv, &opt, &error)) {
        std::fprintf(stderr, "starvane-sim: %s\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(sim::helpText(), stdout);
        return 0;
    }
    sim::Session session(opt);
    return session.run();
}
