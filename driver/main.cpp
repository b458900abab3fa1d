// wrapit: MIT License, see LICENSE.
// The program's entry: the host's start-up checks, then the run sequence.
#include <string>
#include <vector>

#include "driver/run.h"

namespace {

// Static, as the run's one settings record.
wrapit::Settings settings;

}  // namespace

int main(int argc, char** argv) {
    wrapit::platform_start();
    std::vector<std::string> args = wrapit::program_arguments(argc, argv);
    std::vector<char*> vector;
    for (std::string& arg : args) vector.push_back(&arg[0]);
    vector.push_back(nullptr);
    wrapit::finish(settings, wrapit::run(settings, static_cast<int>(args.size()), vector.data()));
}
